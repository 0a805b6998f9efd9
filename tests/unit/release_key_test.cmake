# A release build trusts its publisher's key only (cmake -P, SOURCE and WORK
# given): configuring the Windows build with QM_RELEASE and no
# QM_UPDATE_SIGNING_KEY stops with the reason, instead of building the
# development key into the updaters.
file(REMOVE_RECURSE ${WORK})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -DCMAKE_BUILD_TYPE=Release -DQM_RELEASE=ON
          -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-i686.cmake
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
file(REMOVE_RECURSE ${WORK})
if(status EQUAL 0)
  message(FATAL_ERROR "a release build was configured without a signing key")
endif()
if(NOT errors MATCHES "QM_UPDATE_SIGNING_KEY")
  message(FATAL_ERROR "the release build failed for another reason:\n${errors}")
endif()
