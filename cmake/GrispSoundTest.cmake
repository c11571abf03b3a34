# grisp_sound_test(NAME): marks a registered test as needing the private PulseAudio server
# that the "pulse" CTest fixture starts, and points the test at it.
function(grisp_sound_test NAME)
  # Filled in together with the sound-server fixture.
endfunction()
