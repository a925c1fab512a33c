#include "AlarmSound.h"

#include <QApplication>
#include <QSoundEffect>
#include <QUrl>

#include "ClientDebugPrint.h"

namespace clientui {

namespace {

class CSoundEffectPlayer : public IAlarmSound {
public:
    void Play(const QString &path) override
    {
        if (!m_pEffect) {
            m_pEffect = new QSoundEffect(qApp);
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
    g_pPlayer = player;
}

} // namespace clientui
