# The tests run the real ulvarn-cli; one of them waits out the worker's 20 s of retries.
set_tests_properties(${name} PROPERTIES TIMEOUT 300)
