# The test reaches the windows' designed controls through their generated ui_*.h headers;
# "current.ini" lives beside the executable, so a folder of its own keeps other window tests
# from deciding this test's start.
set_target_properties(${name} PROPERTIES
                      AUTOUIC_SEARCH_PATHS "${CMAKE_SOURCE_DIR}/ui;${CMAKE_SOURCE_DIR}/firmware"
                      RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${name}")
