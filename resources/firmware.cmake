# The two firmware images, read by name at run time as ":/firmware/FirmwareRus" and
# ":/firmware/FirmwareEng". ULVARN_FIRMWARE_DIR points at the folder they come from, so a
# release build embeds the module's own images without a code change.
foreach(image FirmwareRus FirmwareEng)
  set(file "${ULVARN_FIRMWARE_DIR}/${image}.hex")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "Firmware image ${file} not found (ULVARN_FIRMWARE_DIR)")
  endif()
  set_source_files_properties("${file}" PROPERTIES QT_RESOURCE_ALIAS "${image}")
  list(APPEND ulvarn_firmware_files "${file}")
endforeach()
qt_add_resources(core_firmware firmware_images
  PREFIX "/firmware"
  BASE "${ULVARN_FIRMWARE_DIR}"
  FILES ${ulvarn_firmware_files})
