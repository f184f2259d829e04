// Binds the element-geometry functions into the module in their public order.
#include "geometry/definitions.hpp"
#include "geometry/element_geometry.hpp"

namespace deskwand {

void define_geometry(nb::module_ &m) {
    geometry::define_roll_into_view(m);
    geometry::define_position_relations(m);
}

}  // namespace deskwand
