# The private PulseAudio server that the "pulse" CTest fixture starts (tests/support) lives here.
set(GRISP_PULSE_DIR ${CMAKE_BINARY_DIR}/pulse)

# What a sound test needs to find the server, its sink, sources and FIFOs.
set(GRISP_SOUND_ENVIRONMENT
  PULSE_SERVER=unix:${GRISP_PULSE_DIR}/runtime/native
  PULSE_RUNTIME_PATH=${GRISP_PULSE_DIR}/runtime
  PULSE_STATE_PATH=${GRISP_PULSE_DIR}/state
  PULSE_COOKIE=${GRISP_PULSE_DIR}/state/cookie
  GRISP_PULSE_DIR=${GRISP_PULSE_DIR}
  GRISP_TEST_SINK=grisp_sink
  GRISP_TEST_SOURCE=grisp_mic
  GRISP_TEST_PIPE_SOURCE=grisp_pipe
  GRISP_TEST_PIPE=${GRISP_PULSE_DIR}/pipe
  GRISP_TEST_PIPE2_SOURCE=grisp_pipe2
  GRISP_TEST_PIPE2=${GRISP_PULSE_DIR}/pipe2
)

# grisp_sound_test(NAME...): marks registered tests as needing the private PulseAudio server: they
# run after the "pulse" fixture started it (and fail if it did not start), one sound test at a
# time, with the environment above.
function(grisp_sound_test)
  set_tests_properties(${ARGN} PROPERTIES
    FIXTURES_REQUIRED pulse
    RESOURCE_LOCK sound
    ENVIRONMENT "${GRISP_SOUND_ENVIRONMENT}")
endfunction()

# For tests found by gtest_discover_tests, whose names are not known at configure time:
#   gtest_discover_tests(target PROPERTIES ${GRISP_SOUND_TEST_PROPERTIES})
# The environment travels as one entry (PULSE_SERVER); a test program linking sound_test_support
# calls soundtest::useTestServer() for the rest.
set(GRISP_SOUND_TEST_PROPERTIES
  FIXTURES_REQUIRED pulse
  RESOURCE_LOCK sound
  ENVIRONMENT PULSE_SERVER=unix:${GRISP_PULSE_DIR}/runtime/native)
