# The tests run the real ulvarn-cli; one of them waits out the worker's 20 s of retries.
target_compile_definitions(${name} PRIVATE ULVARN_CLI_PATH="$<TARGET_FILE:ulvarn-cli>")
add_dependencies(${name} ulvarn-cli)
set_tests_properties(${name} PROPERTIES TIMEOUT 300)
