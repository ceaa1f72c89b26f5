# The test reaches the main window's status bar through its generated ui_*.h header.
set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS "${CMAKE_SOURCE_DIR}/ui")
