# Installs the SDK from the build tree BUILD into WORK/sdk, copies its
# example to WORK/example (outside the sources), builds it there with the
# SDK's toolchain file and package only, and runs the installed qmcheck on
# the library it made; and shows that the SDK's package refuses a compiler
# of another thread model. Fails at the first step that does not succeed.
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
# The budgets are scaled for the slowest machine that runs this (Wine under
# the CPU emulator is some ten times slower), as the qmcheck tests do.
step("qmcheck on the example" ${EMULATOR} ${sdk}/bin/qmcheck.exe ${WORK}/example-build/minimal_product.dll
     --strictness 1 --slowdown 10)

# The same compiler with the win32 thread model has another std::thread and
# std::mutex: the package must stop the configuration, naming the reason.
file(WRITE ${WORK}/win32-threads.cmake
  "include(${sdk}/share/quorvelmeet-sdk/mingw-i686.cmake)\nset(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/example -B ${WORK}/example-win32-threads
                -DCMAKE_TOOLCHAIN_FILE=${WORK}/win32-threads.cmake -DCMAKE_PREFIX_PATH=${sdk}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \n]+" " " err "${err}")  # CMake wraps its messages
if(status EQUAL 0 OR NOT err MATCHES "is not the posix-threads compiler")
  message(FATAL_ERROR "the SDK took a win32-threads compiler (${status}):\n${out}\n${err}")
endif()
