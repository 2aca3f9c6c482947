# The driver library libzelvarodbc.so and its install rules.
zelvar_add_odbc_driver(zelvarodbc zv_driver_core zv_parser zv_setup zv_platform zv_tools zv_proto zv_kit)
# Nothing inside the library calls the installer entry: make the linker take it.
target_link_options(zelvarodbc PRIVATE "LINKER:--undefined=ConfigDSN")

# A release build of GCC optimises the library across its parts at link
# time (unless -DZELVAR_LTO=OFF: a relink after one change then takes seconds
# rather than minutes). The parts keep their plain code as well (fat
# objects), so the tests that link them link as before.
if(ZELVAR_LTO AND CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND NOT (ZELVAR_SANITIZE OR ZELVAR_TSAN OR ZELVAR_FUZZ))
  include(CheckIPOSupported)
  check_ipo_supported(RESULT zv_link_time_optimisation LANGUAGES C CXX)
  if(zv_link_time_optimisation)
    foreach(part zv_odbc zv_driver_core zv_parser zv_setup zv_platform zv_tools zv_proto zv_kit)
      target_compile_options(${part} PRIVATE -flto=auto -ffat-lto-objects)
    endforeach()
    target_compile_options(zelvarodbc PRIVATE -flto=auto)
    target_link_options(zelvarodbc PRIVATE -flto=auto)
  endif()
endif()

# log4cplus starts threads when it is loaded: it lives in a module of its
# own, loaded only when the client library's log is initialised.
add_library(zelvarodbc_log4cplus MODULE $<TARGET_OBJECTS:zv_log4cplus>)
target_link_libraries(zelvarodbc_log4cplus PRIVATE PkgConfig::LOG4CPLUS)
add_dependencies(zelvarodbc zelvarodbc_log4cplus)

set(ZV_DRIVER_MESSAGES ${CMAKE_SOURCE_DIR}/Core/ULMessages.xml ${CMAKE_SOURCE_DIR}/Setup/ConfigErrorMessages.xml)
# The kit finds the message files beside the library.
add_custom_command(TARGET zelvarodbc POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZV_DRIVER_MESSAGES} $<TARGET_FILE_DIR:zelvarodbc>
  VERBATIM)

include(GNUInstallDirs)
set(ZV_DRIVER_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/zelvarodbc)
install(TARGETS zelvarodbc zelvarodbc_log4cplus LIBRARY DESTINATION ${ZV_DRIVER_INSTALL_DIR})
install(FILES ${ZV_DRIVER_MESSAGES} DESTINATION ${ZV_DRIVER_INSTALL_DIR})
# The odbcinst.ini template and the register script name the library where
# it is installed: the prefix is the one of the install (--prefix), known
# only when the install runs.
set(ZV_INSTALL_GEN ${CMAKE_BINARY_DIR}/install-gen)
install(CODE "
  set(ZV_DRIVER_PATH \"${ZV_DRIVER_INSTALL_DIR}/libzelvarodbc.so\")
  if(NOT IS_ABSOLUTE \"\${ZV_DRIVER_PATH}\")
    set(ZV_DRIVER_PATH \"\${CMAKE_INSTALL_PREFIX}/\${ZV_DRIVER_PATH}\")
  endif()
  configure_file(\"${CMAKE_SOURCE_DIR}/Core/odbcinst.ini.in\" \"${ZV_INSTALL_GEN}/odbcinst.ini\" @ONLY)
  file(READ \"${CMAKE_SOURCE_DIR}/scripts/register-driver.sh\" zv_script)
  string(REPLACE \"\ndefault_lib=\n\" \"\ndefault_lib='\${ZV_DRIVER_PATH}'\n\" zv_script \"\${zv_script}\")
  file(WRITE \"${ZV_INSTALL_GEN}/register-driver.sh\" \"\${zv_script}\")
")
install(FILES ${ZV_INSTALL_GEN}/odbcinst.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/zelvarodbc)
install(PROGRAMS ${ZV_INSTALL_GEN}/register-driver.sh DESTINATION ${CMAKE_INSTALL_DATADIR}/zelvarodbc)
