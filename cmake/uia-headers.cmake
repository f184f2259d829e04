# The UI Automation client headers for a Windows build: mingw-w64's lack IUIAutomation and do
# not compile as C++, so the generated headers of Wine's development package (Debian's
# libwine-dev) serve instead. They are used where they are installed, through links made in
# the build tree, so that only these three headers come from there and everything else from
# the compiler's own Windows headers; nothing of them is kept in the source tree.
set(DESKWAND_UIA_HEADERS "/usr/include/wine/wine/windows"
    CACHE PATH "Directory of uiautomationclient.h, uiautomationcore.h and uiautomationcoreapi.h (libwine-dev)")

function(deskwand_use_uia_headers target)
  set(shim "${CMAKE_BINARY_DIR}/uia-headers")
  file(MAKE_DIRECTORY "${shim}")
  foreach(header uiautomationclient.h uiautomationcore.h uiautomationcoreapi.h)
    if(NOT EXISTS "${DESKWAND_UIA_HEADERS}/${header}")
      message(FATAL_ERROR "${DESKWAND_UIA_HEADERS}/${header} is missing: install libwine-dev (Debian) for the UI "
                          "Automation headers, or point DESKWAND_UIA_HEADERS at a directory that has them")
    endif()
    file(CREATE_LINK "${DESKWAND_UIA_HEADERS}/${header}" "${shim}/${header}" SYMBOLIC)
  endforeach()
  # Searched before the compiler's own directories, for these names only.
  target_include_directories(${target} SYSTEM BEFORE PRIVATE "${shim}")
endfunction()
