# The log pane's bar button glyphs, read as ":/log/BITMAP_UP" and ":/log/BITMAP_DWN"
# (names kept in upper case, looked up without regard to case). Drawn by tools/glyphs.
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/log/Bitmap_up.png"
  PROPERTIES QT_RESOURCE_ALIAS "BITMAP_UP")
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/log/Bitmap_dwn.png"
  PROPERTIES QT_RESOURCE_ALIAS "BITMAP_DWN")
qt_add_resources(ulvarn_ui "log_glyphs"
  PREFIX "/log"
  BASE "${CMAKE_CURRENT_SOURCE_DIR}/log"
  FILES "${CMAKE_CURRENT_SOURCE_DIR}/log/Bitmap_up.png" "${CMAKE_CURRENT_SOURCE_DIR}/log/Bitmap_dwn.png")
