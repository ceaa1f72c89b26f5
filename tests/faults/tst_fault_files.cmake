# The test runs the real ulvarn-cli and reaches the windows' designed controls through their
# generated ui_*.h headers; "current.ini" lives beside the executable, so a folder of its own
# keeps other window tests from deciding this test's start.
target_compile_definitions(${name} PRIVATE ULVARN_CLI_PATH="$<TARGET_FILE:ulvarn-cli>")
add_dependencies(${name} ulvarn-cli)
set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS "${CMAKE_SOURCE_DIR}/ui"
                      RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${name}")
