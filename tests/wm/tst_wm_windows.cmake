# The test reaches the dialogs' designed controls through their generated ui_*.h headers.
set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS
  "${CMAKE_SOURCE_DIR}/ui;${CMAKE_SOURCE_DIR}/firmware")
