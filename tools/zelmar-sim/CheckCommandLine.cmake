# Command-line checks of zelmar-sim. Called with SIM (the program), RESOURCES and OUT (a
# scratch folder). Fails on the first case that does not behave.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

# expect_run(name expect_ok regex... [ABSENT regex...] ARGS arguments...): every regex must
# match the output and no ABSENT regex may.
function(expect_run name expect_ok)
  cmake_parse_arguments(PARSE_ARGV 2 run "" "" "ABSENT;ARGS")
  set(regexes ${run_UNPARSED_ARGUMENTS})
  execute_process(COMMAND ${SIM} ${run_ARGS} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 120)
  set(all "${out}${err}")
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: exit ${rc}, expected 0\n${all}")
  endif()
  if(NOT expect_ok AND (rc EQUAL 0 OR NOT rc MATCHES "^[0-9]+$"))
    message(FATAL_ERROR "${name}: exit '${rc}', expected a non-zero exit code\n${all}")
  endif()
  foreach(regex IN LISTS regexes)
    if(NOT all MATCHES "${regex}")
      message(FATAL_ERROR "${name}: output does not match '${regex}'\n${all}")
    endif()
  endforeach()
  foreach(regex IN LISTS run_ABSENT)
    if(all MATCHES "${regex}")
      message(FATAL_ERROR "${name}: output should not match '${regex}'\n${all}")
    endif()
  endforeach()
endfunction()

# Bad command lines: one line saying what is wrong, a pointer to --help (not the whole usage)
# and a non-zero exit, before anything is simulated.
# Arguments of one case are separated by '|'.
set(bad
  "--beaufort|13" "--beaufort|x" "--douglas|4" "--douglas|4,10" "--douglas|4.5,1"
  "--wind|10" "--wind|10,0,3" "--wind|-1,0" "--spectrum|tessendorf" "--quality|3"
  "--frames|0" "--frames|2x" "--fetch|-5" "--swell|100,2" "--beaufort|4|--wind|5,0"
  "--bogus|1" "stray" "--png" "--ship|10" "--ship|-1,0" "--ship|x,3" "--ship|51,0"
  "--rotor|1,2" "--rotor|x,0,10" "--rotor|0,0,-5" "--rotor|0,0,0" "--rotor|1,2,3,4")
foreach(args IN LISTS bad)
  string(REPLACE "|" " " label "${args}")
  string(REPLACE "|" ";" argv "${args}")
  expect_run("bad '${label}'" FALSE "zelmar-sim: [^\n]+\nzelmar-sim: see --help\n$"
    ABSENT "Usage:" "FFT back end" ARGS --resources ${RESOURCES} ${argv})
endforeach()
expect_run("unknown option" FALSE "unknown option --bogus\n" ARGS --bogus 1)
expect_run("unknown option without value" FALSE "unknown option --bogus\n" ARGS --frames 2 --bogus)

expect_run("help" TRUE "Usage: zelmar-sim" ARGS --help)

# A Beaufort 6 sea: back end, per-frame probes, a measured wave height well above calm.
expect_run("beaufort 6" TRUE
  "FFT back end: [A-Za-z]"
  "frame 2 t=0.067 s Hs=[0-9.]+ m\n  \\( *-?[0-9.]+, *-?[0-9.]+\\) height +[-+][0-9.]+ m normal \\([-+]0\\.[0-9]+, [-+][01]\\.[0-9]+, [-+]0\\.[0-9]+\\)"
  "mean significant wave height [1-9][0-9.]* m"
  ARGS --resources ${RESOURCES} --beaufort 6 --frames 3 --png ${OUT}/b6.png --png-size 64)
if(NOT EXISTS ${OUT}/b6.png)
  message(FATAL_ERROR "beaufort 6: no image written")
endif()
file(READ ${OUT}/b6.png sig LIMIT 8 HEX)
if(NOT sig STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "beaufort 6: ${OUT}/b6.png is not a PNG (${sig})")
endif()

# The waves travel the way they are sent, measured from the sea: a swell towards 60 deg
# (on the 1024 m tile its wave vector is (4, 3) steps east and north: 53.1 deg) and a wind
# sea downwind.
expect_run("swell travels along its direction" TRUE
  "waves travel towards 53\\.[0-9] deg at 1[78]\\.[0-9]+ m/s \\(measured\\); wind towards 0\\.0 deg"
  ARGS --resources ${RESOURCES} --wind 0,0 --swell 200,2,60 --frames 1)
expect_run("wind sea travels downwind" TRUE
  "waves travel towards (4[0-9]|5[0-9])\\.[0-9] deg at [0-9.]+ m/s \\(measured\\); wind towards 45\\.0 deg"
  ARGS --resources ${RESOURCES} --wind 12,45 --spectrum pm --frames 1)
expect_run("calm sea has no direction" TRUE "waves travel: too calm to measure"
  ARGS --resources ${RESOURCES} --wind 0,0 --frames 1)

# A calm sea measures (almost) flat.
expect_run("calm" TRUE "mean significant wave height 0\\.0[0-9]* m"
  ARGS --resources ${RESOURCES} --wind 0,0 --frames 2)

# Every spectrum and sea-state form runs.
expect_run("jonswap with fetch" TRUE "spectrum JONSWAP" "fetch 50000 m"
  ARGS --resources ${RESOURCES} --wind 12,45 --fetch 50000 --spectrum jonswap --frames 2)
expect_run("douglas with swell" TRUE "spectrum Pierson-Moskowitz" "[1-9] swell"
  ARGS --resources ${RESOURCES} --douglas 4,5 --spectrum pm --frames 2 --quality 1)
# Two ships two minutes out: each has laid wash segments and Kelvin wakes (one per 64 m at
# 10 m/s), and the picture is drawn around the first.
expect_run("ships" TRUE
  "ship 1 at \\(  848\\.[0-9],  -848\\.[0-9]\\) 10\\.0 m/s towards 45 deg: [0-9.]+ m sailed, 2[0-9] wash segment\\(s\\), 1[89] Kelvin wake\\(s\\), sea at stern [-+][0-9.]+ m"
  "ship 2 at [^\n]* 7\\.0 m/s towards 200 deg: [0-9.]+ m sailed, 1[0-9] wash segment\\(s\\), 2[0-9] Kelvin"
  "wrote [^\n]*ships.png"
  ARGS --resources ${RESOURCES} --beaufort 4 --ship 10,45 --ship 7,200 --time 120 --frames 1
  --png ${OUT}/ships.png --png-size 64 --png-extent 1500)
if(NOT EXISTS ${OUT}/ships.png)
  message(FATAL_ERROR "ships: no image written")
endif()
# Two rotors hovering over a calm sea since time 0: each has laid rings (one every 2-3 s),
# its downwash at the water capped at 10 m/s low down and weaker higher up, and the rings
# are in the picture's heights (a calm sea alone stays within a few centimetres).
expect_run("rotors" TRUE
  "rotor 1 over \\(0\\.0, 0\\.0\\) at 10\\.0 m: wash centre \\(0\\.0, [-+]0\\.[0-9]+, 0\\.0\\), wash velocity 10\\.00 m/s, [3-6] circular wave\\(s\\)"
  "rotor 2 over \\(40\\.0, -20\\.0\\) at 25\\.0 m: wash centre \\(40\\.0, [-+]0\\.[0-9]+, -20\\.0\\), wash velocity 9\\.44 m/s, [2-6] circular wave\\(s\\)"
  "wrote [^\n]*rotors.png \\(64 x 64 pixels, 200 m across, heights within \\+-0\\.[1-9]"
  ARGS --resources ${RESOURCES} --wind 0,0 --rotor 0,0,10 --rotor 40,-20,25 --time 10
  --frames 1 --png ${OUT}/rotors.png --png-size 64 --png-extent 200)
expect_run("calm without rotors" TRUE "heights within \\+-0\\.0[0-9] m"
  ARGS --resources ${RESOURCES} --wind 0,0 --frames 1 --png ${OUT}/calm.png --png-size 64
  --png-extent 200)

# The output path is checked before the sea is simulated.
expect_run("unwritable png" FALSE "cannot open" ABSENT "FFT back end" "frame 1"
  ARGS --resources ${RESOURCES} --beaufort 3 --frames 1 --png ${OUT}/no/such/dir/x.png)
