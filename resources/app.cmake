# The program's icon: the windows' icon, and installed into the icon theme.
qt_add_resources(ulvarn_ui "app_icon"
  PREFIX "/app"
  BASE "${CMAKE_CURRENT_SOURCE_DIR}/app"
  FILES app/ulvarn.svg)
