# The translations of the program's own texts, written in Russian: lrelease turns each .ts of
# translations/ into a .qm, read at run time as ":/i18n/ulvarn_<language>.qm". They go into the
# library the window and ulvarn-cli both link, so no file has to be found at run time.
qt_add_lrelease(core_log
  TS_FILES ${PROJECT_SOURCE_DIR}/translations/ulvarn_en.ts
  QM_FILES_OUTPUT_VARIABLE ulvarn_qm_files)
qt_add_resources(core_log translations
  PREFIX "/i18n"
  BASE "${CMAKE_CURRENT_BINARY_DIR}"
  FILES ${ulvarn_qm_files})
