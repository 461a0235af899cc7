# Sanitizer builds: the leak check survives a loaded module's thread-local block at the
# address that misleads the runtime (run with the suite's options, as scripts/test.sh does).
if(ZELMAR_SANITIZE MATCHES "address")
  add_library(zelmar_tls_module MODULE ${CMAKE_CURRENT_LIST_DIR}/sanitizer_tls/ThreadLocalModule.cpp)
  add_executable(zelmar_tls_leak_check
    ${CMAKE_CURRENT_LIST_DIR}/sanitizer_tls/LeakCheckWithDynamicTls.cpp)
  target_link_libraries(zelmar_tls_leak_check PRIVATE zelmar_warnings ${CMAKE_DL_LIBS})
  add_test(NAME sanitizer.LeakCheckWithADynamicThreadLocal
    COMMAND zelmar_tls_leak_check $<TARGET_FILE:zelmar_tls_module>)
endif()
