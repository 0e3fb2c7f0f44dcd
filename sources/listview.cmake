# The drawn job list that the main window hosts.
add_library(qv_listview STATIC listview.cpp)
set_target_properties(qv_listview PROPERTIES AUTOMOC ON)
target_link_libraries(qv_listview PUBLIC qv_sources qv_widgets Qt6::Widgets)
