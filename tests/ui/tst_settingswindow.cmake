# The test reaches the main window's designed controls through its generated ui_*.h header.
set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS "${CMAKE_SOURCE_DIR}/ui")
# "current.ini" lives beside the executable: a folder of its own keeps other window tests,
# running at the same time, from reading or writing this test's file.
set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                      "${CMAKE_CURRENT_BINARY_DIR}/settingswindow")
