#pragma once

// The encoder settings of the SBC stream sent to the watch. Every track reader
// holds the same values; nothing else builds other settings.
struct MVSBCSettings {
    // 0 16000 Hz, 1 32000 Hz, 2 44100 Hz, 3 48000 Hz; any other value counts as 44100 Hz.
    int samplingFrequency = 2;
    // 0 4 blocks, 1 8, 2 12, 3 16; any other value counts as 16.
    int blocks = 3;
    // 0 mono, 1 dual channel, 2 stereo, 3 joint stereo.
    int channelMode = 3;
    // 1 selects the SNR allocation method; any other value leaves the encoder's default.
    int allocationMethod = 1;
    // 0 4 subbands, any other value 8.
    int subbands = 1;
    // Only the low 8 bits count.
    int bitpool = 52;
};
