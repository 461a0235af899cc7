# Runs zelmar-sim with good and bad command lines (see tools/zelmar-sim/CheckCommandLine.cmake).
if(TARGET zelmar-sim)
  set(sim_check ${PROJECT_SOURCE_DIR}/tools/zelmar-sim/CheckCommandLine.cmake)
  add_test(NAME zelmar_sim.cli
    COMMAND ${CMAKE_COMMAND} -DSIM=$<TARGET_FILE:zelmar-sim>
      -DRESOURCES=${PROJECT_SOURCE_DIR}/Resources -DOUT=${CMAKE_CURRENT_BINARY_DIR}/zelmar-sim
      -P ${sim_check})
endif()
