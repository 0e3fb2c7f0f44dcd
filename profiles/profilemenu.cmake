# The profile menu with its recent list, tabs and sprite animation.
add_library(qv_profilemenu STATIC recent.cpp menupages.cpp profilemenu.cpp)
set_target_properties(qv_profilemenu PROPERTIES AUTOMOC ON)
target_link_libraries(qv_profilemenu PUBLIC qv_profiles qv_settings qv_sources qv_widgets Qt6::Widgets)
