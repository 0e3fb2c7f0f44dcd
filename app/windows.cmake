# The splash, the wait window and the about box, with the shell seam they open
# web addresses through.
set(QV_HOME_PAGE "https://qovinta.example" CACHE STRING "The maker's home page")
set(QV_PRODUCT_PAGE "https://qovinta.example/converter" CACHE STRING "The product's web page")

add_library(qv_windows STATIC splash.cpp waitwindow.cpp aboutbox.cpp shell.cpp)
set_target_properties(qv_windows PROPERTIES AUTOMOC ON)
target_link_libraries(qv_windows PUBLIC qv_widgets qv_platform_ui Qt6::Widgets)
# Public, so every window that shows these addresses shows the same ones.
target_compile_definitions(qv_windows PUBLIC
  QV_HOME_PAGE="${QV_HOME_PAGE}" QV_PRODUCT_PAGE="${QV_PRODUCT_PAGE}")
