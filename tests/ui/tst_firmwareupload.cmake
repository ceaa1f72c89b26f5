# The test reaches the windows' designed controls through their generated ui_*.h headers.
set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS
  "${CMAKE_SOURCE_DIR}/ui;${CMAKE_SOURCE_DIR}/firmware")
# Four cases wait out the worker's 4 attempts of 5 s (erase, block, vanished module, lost
# worker): about 90 s in all.
set_tests_properties(${name} PROPERTIES TIMEOUT 240)
