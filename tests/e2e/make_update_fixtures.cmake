# Makes the signed update folders the updater tests stage, with the real
# signing tool and the build's signing key (cmake -P):
#   QMSIGN KEY OUT        the tool, the private key, the folder to fill
#   NEWER_PRODUCT         the test product's newer build
#   ROUNDTRIP_PRODUCTS    the products of the round trips (a list)
#   HANDOFF_PRODUCT       the product of the hand-off tests
#   CONSISTENCY_PRODUCT   the product of the consistency tests
# Each update is signed for one product. Under OUT:
#   roundtrip-P\rtproduct.dll  the newer test product, signed for round-trip product P
#   library-2\library.txt    "2", signed (the update driver's library)
#   library-1\library.txt    "1.0", signed as version 1.0: older than any installed host
#   other-key\library.txt    the same as library-2, signed with a key the updaters do not know
#   dotdot\library.txt       the same, its manifest naming ..\library.txt, signed
#   other-product\library.txt  the same, signed for another product
#   release-a, release-b     two whole releases, versions 2 and 3, signed for the
#                            consistency product: b drops a's dropped.txt,
#                            adds added.txt, changes the rest
file(REMOVE_RECURSE ${OUT})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status})")
  endif()
endfunction()

foreach(product IN LISTS ROUNDTRIP_PRODUCTS)
  file(MAKE_DIRECTORY ${OUT}/roundtrip-${product})
  file(COPY_FILE ${NEWER_PRODUCT} ${OUT}/roundtrip-${product}/rtproduct.dll)
  run(${QMSIGN} sign ${OUT}/roundtrip-${product} ${KEY} 2 ${product})
endforeach()

foreach(folder library-2 other-key dotdot other-product)
  file(WRITE ${OUT}/${folder}/library.txt "2\n")
endforeach()
run(${QMSIGN} sign ${OUT}/library-2 ${KEY} 2 ${HANDOFF_PRODUCT})
run(${QMSIGN} sign ${OUT}/other-product ${KEY} 2 ${HANDOFF_PRODUCT}-other)
file(WRITE ${OUT}/library-1/library.txt "1.0\n")
run(${QMSIGN} sign ${OUT}/library-1 ${KEY} 1.0 ${HANDOFF_PRODUCT})

file(WRITE ${OUT}/release-a/library.txt "a\n")
file(WRITE ${OUT}/release-a/dropped.txt "only in a\n")
file(WRITE ${OUT}/release-a/sub/both.txt "a's\n")
run(${QMSIGN} sign ${OUT}/release-a ${KEY} 2 ${CONSISTENCY_PRODUCT})
file(WRITE ${OUT}/release-b/library.txt "b\n")
file(WRITE ${OUT}/release-b/added.txt "only in b\n")
file(WRITE ${OUT}/release-b/sub/both.txt "b's\n")
run(${QMSIGN} sign ${OUT}/release-b ${KEY} 3 ${CONSISTENCY_PRODUCT})

run(${QMSIGN} keygen ${OUT}/other-key.pem)
run(${QMSIGN} sign ${OUT}/other-key ${OUT}/other-key.pem 2 ${HANDOFF_PRODUCT})

file(SHA256 ${OUT}/dotdot/library.txt hash)
file(WRITE ${OUT}/dotdot/update-manifest.txt
  "qm-update-manifest 1\nproduct ${HANDOFF_PRODUCT}\nversion 2\nfile 2 ${hash} ..\\library.txt\n")
# Signed though the updaters refuse it: their refusal is what is tried.
run(${QMSIGN} sign-manifest --unchecked ${OUT}/dotdot ${KEY})
