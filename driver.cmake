# The driver library libzelvarodbc.so and its install rules.
if(TARGET zv_odbc AND TARGET zv_core AND COMMAND zelvar_add_odbc_driver)
  set(ZV_DRIVER_LIBS zv_core zv_dataengine zv_metadata zv_zelvar)
  if(TARGET zv_parser)
    list(APPEND ZV_DRIVER_LIBS zv_parser)
  endif()
  if(TARGET zv_setup)
    list(APPEND ZV_DRIVER_LIBS zv_setup)
  endif()
  if(TARGET zv_platform)
    list(APPEND ZV_DRIVER_LIBS zv_platform)
  endif()
  list(APPEND ZV_DRIVER_LIBS zv_tools zv_proto zv_kit)
  zelvar_add_odbc_driver(zelvarodbc ${ZV_DRIVER_LIBS})
  if(TARGET zv_setup)
    # Nothing inside the library calls the installer entry: make the linker take it.
    target_link_options(zelvarodbc PRIVATE "LINKER:--undefined=ConfigDSN")
  endif()

  set(ZV_DRIVER_MESSAGES ${CMAKE_SOURCE_DIR}/Core/ULMessages.xml)
  if(EXISTS ${CMAKE_SOURCE_DIR}/Setup/ConfigErrorMessages.xml)
    list(APPEND ZV_DRIVER_MESSAGES ${CMAKE_SOURCE_DIR}/Setup/ConfigErrorMessages.xml)
  endif()
  # The kit finds the message files beside the library.
  add_custom_command(TARGET zelvarodbc POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZV_DRIVER_MESSAGES} $<TARGET_FILE_DIR:zelvarodbc>
    VERBATIM)

  include(GNUInstallDirs)
  set(ZV_DRIVER_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/zelvarodbc)
  set(ZV_DRIVER_PATH ${CMAKE_INSTALL_PREFIX}/${ZV_DRIVER_INSTALL_DIR}/libzelvarodbc.so)
  configure_file(${CMAKE_SOURCE_DIR}/Core/odbcinst.ini.in ${CMAKE_BINARY_DIR}/odbcinst.ini.template @ONLY)
  install(TARGETS zelvarodbc LIBRARY DESTINATION ${ZV_DRIVER_INSTALL_DIR})
  install(FILES ${ZV_DRIVER_MESSAGES} DESTINATION ${ZV_DRIVER_INSTALL_DIR})
  install(FILES ${CMAKE_BINARY_DIR}/odbcinst.ini.template
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zelvarodbc RENAME odbcinst.ini)
  install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/register-driver.sh
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zelvarodbc)
endif()
