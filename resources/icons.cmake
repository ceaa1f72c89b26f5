# Toolbar and menu pictures, the About box's logo and the maker's details.
qt_add_resources(ulvarn_ui "ui_pictures"
  PREFIX "/icons"
  BASE "${CMAKE_CURRENT_SOURCE_DIR}/icons"
  FILES
    icons/plug.svg icons/plug-off.svg icons/from-device.svg icons/to-device.svg
    icons/device.svg icons/floppy.svg icons/stick.svg icons/folder.svg
    icons/firmware.svg icons/about.svg)
qt_add_resources(ulvarn_ui "ui_about"
  PREFIX "/about"
  BASE "${CMAKE_CURRENT_SOURCE_DIR}/about"
  FILES about/logo.svg about/vendor.json)
# The connection dialog's refresh and speed detection pictures.
qt_add_resources(ulvarn_ui "connect_pictures"
  PREFIX "/connect"
  BASE "${CMAKE_CURRENT_SOURCE_DIR}/connect"
  FILES connect/refresh.svg connect/detect.svg)
