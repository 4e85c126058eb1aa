/*
 * Turns QSoundEffect's asynchronous playback into a blocking call: its signals drive a local event
 * loop until the sound stops, loading fails or the 30-second guard fires.
 */
#include "platform/shell/Sound.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

bool PlayWaveSync(const QString& path)
{
    if (!QFileInfo(path).isFile() || QMediaDevices::audioOutputs().isEmpty())
        return false;
    QSoundEffect effect;
    effect.setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    // A sound that never loads or never ends must not hang the program.
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&effect, &QSoundEffect::statusChanged, &loop, [&] {
        if (effect.status() == QSoundEffect::Ready && !effect.isPlaying())
            effect.play();
        else if (effect.status() == QSoundEffect::Error)
            loop.quit();
    });
    QObject::connect(&effect, &QSoundEffect::playingChanged, &loop, [&] {
        if (!effect.isPlaying())
            loop.quit();
    });
    guard.start(30000);
    // The source was set before the signals were connected, so a sound that is Ready by now would
    // otherwise never be started.
    if (effect.status() == QSoundEffect::Ready)
        effect.play();
    // User input stays queued meanwhile, but timers and other events still run.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return effect.status() != QSoundEffect::Error;
}
