// Entry of the contract suite; on Windows the same program also serves as the owner of another process's windows.
#include <gtest/gtest.h>

#include <string_view>

#include "harness.hpp"

int main(int argc, char **argv) {
#ifdef _WIN32
    if (argc > 1 && std::string_view(argv[1]) == contract::foreign_window_flag)
        return contract::run_foreign_window_owner(argc, argv);
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
