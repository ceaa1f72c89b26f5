# The test reaches the windows' designed controls through their generated ui_*.h headers.
set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS "${CMAKE_SOURCE_DIR}/ui")
