/*
 * Runs the start-up check once. It decides the outcome from the session before any waiting, then
 * steps a progress value through DurationMs on the Clock. At each step it lights lamps, shows the
 * serial and hardware text, sends lamp-test commands, and publishes the state whenever something
 * visible changed. A final re-check of the session sets the on-line result and the finished state.
 */
#include "device/startupcheck.h"

#include "core/clock.h"
#include "device/devicesession.h"
#include "device/instrumentlink.h"

namespace vyra {

StartupCheck::StartupCheck(DeviceSession& session, InstrumentLink& link, Clock& clock,
                           QObject* parent)
    : QObject(parent), session_(session), link_(link), clock_(clock)
{
    state_.statusLine = QStringLiteral("Environment Setup. Please Wait....");
}

QString StartupCheck::notStartedMessage()
{
    return QStringLiteral("V.Y.R.A.並未啟動！請檢查電源是否開啟，USB連線是否正常。");
}

QString StartupCheck::interfaceErrorMessage()
{
    return QStringLiteral("USB介面異常！請檢查V.Y.R.A.的USB連線");
}

QString StartupCheck::openProblemText(HidDevice::OpenProblem problem)
{
    switch (problem) {
    case HidDevice::OpenProblem::InUse:
        return QStringLiteral("儀器正由另一個執行中的程式使用，請先關閉該程式。");
    case HidDevice::OpenProblem::NoPermission:
        return QStringLiteral(
            "沒有開啟儀器的權限：請安裝 udev 規則 70-vyra.rules，再重新連接儀器。");
    case HidDevice::OpenProblem::None:
    case HidDevice::OpenProblem::NotAttached:
    case HidDevice::OpenProblem::Other:
        break;
    }
    return {};
}

void StartupCheck::publish()
{
    Q_EMIT changed(state_);
}

bool StartupCheck::run()
{
    // A repeated call returns the stored result without waiting or sending anything.
    if (ran_)
        return state_.onLine;
    ran_ = true;

    // The outcome and what the window will show.
    using Lamp = StartupState::Lamp;
    Lamp colour = Lamp::Green;
    QString serial = session_.SerialNumber();
    QString hardware = session_.HardwareVersion();
    // Not open gives red; an empty hardware version gives yellow and forces the session off-line;
    // not on-line gives yellow. Only the green case leaves message empty.
    if (!session_.instrumentOpen()) {
        colour = Lamp::Red;
        state_.message = notStartedMessage();
        state_.detail = session_.searchError();
        state_.reason = openProblemText(session_.openProblem());
        serial = hardware = QStringLiteral("None!");
    } else if (session_.HardwareVersion().isEmpty()) {
        colour = Lamp::Yellow;
        session_.setOffLine();
        state_.message = interfaceErrorMessage();
        hardware = QStringLiteral("USB Status Error!");
    } else if (!session_.InstrumentOnLine()) {
        colour = Lamp::Yellow;
        state_.message = interfaceErrorMessage();
    }
    const bool onLine = state_.message.isEmpty();

    // Lamp i lights once progress exceeds lampAt[i], and the -1 lights the first lamp from the
    // start. At 600 ms progress is 40, so lamps 0 to 2 are lit and lamp 3 waits for 41.
    static constexpr int lampAt[StartupState::LampCount] = {-1, 13, 26, 40, 53, 66, 80};
    bool group1 = false, group2 = false, group3 = false;
    const qint64 start = clock_.now();
    for (;;) {
        const qint64 elapsed = clock_.now() - start;
        if (elapsed >= DurationMs)
            break;
        const StartupState before = state_;
        // Elapsed time divided by StepMs, so progress runs from 0 to 99 inside the loop; 100 is
        // set only after it.
        state_.progress = int(elapsed / StepMs);
        const int p = state_.progress;
        for (int i = 0; i < StartupState::LampCount; ++i)
            state_.lamps[std::size_t(i)] = p > lampAt[i] ? colour : Lamp::Off;
        // Serial and hardware appear once, at the first pass with progress between 27 and 33.
        if (p > 26 && p < 34 && state_.serialText.isEmpty() && state_.hardwareText.isEmpty()) {
            state_.serialText = serial;
            state_.hardwareText = hardware;
        }
        if (state_.progress != before.progress || state_.lamps != before.lamps ||
            state_.serialText != before.serialText)
            publish();
        // The lamp test: each group once, while the instrument is on-line.
        if (onLine && session_.InstrumentOnLine()) {
            auto send = [this](std::initializer_list<const char*> commands) {
                for (const char* c : commands)
                    link_.SendCommand(QLatin1String(c));
            };
            // Each group goes out at most once, on the first pass in its range while on-line; a
            // range that passes while off-line is skipped.
            if (p < 34 && !group1) {
                group1 = true;
                send({"C007F", "F00FF", "A00FF"});
            } else if (p > 33 && p < 67 && !group2) {
                group2 = true;
                send({"A0000", "B00FF"});
            } else if (p > 66 && !group3) {
                group3 = true;
                send({"B0000", "I00FF"});
            }
        }
        // The last wait is cut to the time remaining, so the loop ends at DurationMs.
        clock_.waitUntil(nullptr, std::min(StepMs, DurationMs - (clock_.now() - start)));
    }

    // The session is asked again, so an instrument lost during the check ends off-line.
    state_.onLine = onLine && session_.InstrumentOnLine();
    if (state_.onLine)
        link_.SendCommand(QStringLiteral("X0000"));
    state_.progress = 100;
    state_.lamps.fill(colour);
    state_.statusLine = QStringLiteral("Done.");
    if (!state_.onLine) {
        if (state_.message.isEmpty()) // lost during the check
            state_.message = notStartedMessage();
        state_.statusLine = state_.message;
        state_.exitVisible = true;
    }
    state_.finished = true;
    publish();
    Q_EMIT finished(state_.onLine);
    return state_.onLine;
}

void StartupCheck::exit()
{
    session_.setOffLine();
}

} // namespace vyra
