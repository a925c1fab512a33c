/*
 * Plays the alarm sound through a single shared player and works out the configured sound file
 * from the local parameters. AlarmSound() returns the built-in QSoundEffect player unless
 * SetAlarmSound() has put another in its place.
 */
#include "AlarmSound.h"

#include <QApplication>
#include <QSoundEffect>
#include <QUrl>

#include "ClientDebugPrint.h"
#include "LivePaneRules.h"
#include "LocalParams.h"

namespace clientui {

namespace {

class CSoundEffectPlayer : public IAlarmSound {
public:
    void Play(const QString &path) override
    {
        // The effect is created on the first Play, because its parent is the application object,
        // which must exist by then.
        if (!m_pEffect) {
            m_pEffect = new QSoundEffect(qApp);
            // Connected before the first setSource, so an error while loading the first file is
            // reported too. m_bSaid limits the message to one for the player's lifetime.
            QObject::connect(m_pEffect, &QSoundEffect::statusChanged, m_pEffect, [this] {
                if (m_pEffect->status() == QSoundEffect::Error && !m_bSaid) {
                    m_bSaid = true;
                    clientcore::ClientDebugPrint(1, "alarm sound: %s does not play (no sound output?)",
                                     m_pEffect->source().toLocalFile().toUtf8().constData());
                }
            });
        }
        m_pEffect->setSource(QUrl::fromLocalFile(path));
        m_pEffect->play();
    }

private:
    QSoundEffect *m_pEffect = nullptr;   // owned by the application
    bool m_bSaid = false;
};

IAlarmSound *g_pPlayer = nullptr;

} // namespace

IAlarmSound &AlarmSound()
{
    static CSoundEffectPlayer effect;
    return g_pPlayer ? *g_pPlayer : effect;
}

void SetAlarmSound(IAlarmSound *player)
{
    // Only the pointer is kept, so the player must outlive its use here; null brings back the
    // built-in one.
    g_pPlayer = player;
}

QString ConfiguredAlarmSound(clientcore::CMySQLConfig &localDb)
{
    using namespace clientcore;
    const std::string path = LiveAlarmSoundPath(ReadParamInt(localDb, "MAlarmAudio", 0),
                                                QCoreApplication::applicationDirPath().toStdString(),
                                                ReadParamText(localDb, "MAlarmAudioPath").toStdString());
    if (!path.empty())
        ClientDebugPrint(1, "======Audio FilePath:%s====", path.c_str());
    return QString::fromStdString(path);
}

} // namespace clientui
