# Sourced by the conversion benchmarks: make_inputs DIR MIB writes DIR/in.vox (MIB MiB of ADPCM)
# and DIR/in.wav (a WAV with MIB MiB of 8-bit samples), 8000 per second, from pink noise at a
# moderate level so the step size keeps moving. The rate goes before -n: synth counts its length
# in samples of its own rate.
make_inputs() { # DIR MIB
    local dir=$1 bytes=$(($2 * 1024 * 1024))
    sox -r 8000 -c 1 -n -t vox "$dir/in.vox" synth $((2 * bytes))s pinknoise gain -12
    sox -r 8000 -c 1 -n -b 8 -e unsigned-integer "$dir/in.wav" synth ${bytes}s pinknoise gain -12
}
