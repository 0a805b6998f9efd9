# Installs the SDK from the build tree BUILD into WORK/sdk, copies its
# example to WORK/example (outside the sources), builds it there with the
# SDK's toolchain file and package only, and runs the installed qmcheck on
# the library it made. Fails at the first step that does not succeed.
#   cmake -DBUILD=... -DWORK=... -DEMULATOR=wine -P check_sdk_example.cmake
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status})")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(sdk ${WORK}/sdk)
step("installing the SDK" ${CMAKE_COMMAND} --install ${BUILD} --component sdk --prefix ${sdk})
file(COPY ${sdk}/share/quorvelmeet-sdk/example/ DESTINATION ${WORK}/example)
step("configuring the example" ${CMAKE_COMMAND} -S ${WORK}/example -B ${WORK}/example-build
     -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=${sdk}/share/quorvelmeet-sdk/mingw-i686.cmake
     -DCMAKE_PREFIX_PATH=${sdk})
step("building the example" ${CMAKE_COMMAND} --build ${WORK}/example-build)
if(NOT EXISTS ${WORK}/example-build/minimal_product.dll)
  message(FATAL_ERROR "the example made no minimal_product.dll")
endif()
step("qmcheck on the example" ${EMULATOR} ${sdk}/bin/qmcheck.exe ${WORK}/example-build/minimal_product.dll
     --strictness 1)
