#pragma once
#include <QString>

// Plays a wave file and returns when it has ended (or at once when there is no audio device
// or the file cannot be played). Returns whether the sound played.
bool PlayWaveSync(const QString& path);
