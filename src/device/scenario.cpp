/*
 * Turns a scenario for the simulated instrument to and from JSON, and computes the reading of a
 * stroked skin area. fromJson reads each section through a Reader that checks types and ranges,
 * records the keys it was asked about, and writes only the first error into a string that all
 * readers share; finish() then flags unknown keys. The result is built in a local Scenario and
 * copied out only when no error was recorded. load() reads and parses the file first, and toJson()
 * writes the same keys back.
 */
#include "device/scenario.h"

#include "core/meridian.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {

struct KindName
{
    FaultRule::Kind kind;
    const char* name;
};
// Pairs each fault kind with its JSON name. kindName and kindFromName both search this one table.
constexpr KindName kindNames[] = {
    {FaultRule::Kind::Busy, "busy"},       {FaultRule::Kind::ProbeFault, "probe-fault"},
    {FaultRule::Kind::Silence, "silence"}, {FaultRule::Kind::Garbled, "garbled"},
    {FaultRule::Kind::Short, "short"},     {FaultRule::Kind::Long, "long"},
    {FaultRule::Kind::Delay, "delay"},     {FaultRule::Kind::WriteFailure, "write-failure"},
    {FaultRule::Kind::Removal, "removal"},
};

// Reads the members of one JSON object, refusing keys it was not asked for.
class Reader
{
public:
    // where names the object in messages. error is written on every failure and read by finish(),
    // so it must point to a live string.
    Reader(const QJsonObject& o, QString where, QString* error)
        : o_(o), where_(std::move(where)), error_(error)
    {
    }

    bool has(const char* key) const { return o_.contains(QLatin1String(key)); }

    // A missing key leaves out unchanged. The range is checked on the double before the cast, so
    // 2.7 passes for an int and is stored as 2. A non-number or a value outside [lo, hi] records
    // an error and leaves out unchanged.
    template <typename T> void number(const char* key, T& out, double lo, double hi)
    {
        // Recording the key first means finish() will not report it as unknown.
        seen_.insert(QLatin1String(key));
        if (!has(key))
            return;
        const QJsonValue v = o_.value(QLatin1String(key));
        if (!v.isDouble() || v.toDouble() < lo || v.toDouble() > hi)
            return fail(key, QStringLiteral("a number from %1 to %2").arg(lo).arg(hi));
        out = T(v.toDouble());
    }
    void flag(const char* key, bool& out)
    {
        seen_.insert(QLatin1String(key));
        if (!has(key))
            return;
        const QJsonValue v = o_.value(QLatin1String(key));
        if (!v.isBool())
            return fail(key, QStringLiteral("true or false"));
        out = v.toBool();
    }
    void text(const char* key, QString& out)
    {
        seen_.insert(QLatin1String(key));
        if (!has(key))
            return;
        const QJsonValue v = o_.value(QLatin1String(key));
        if (!v.isString())
            return fail(key, QStringLiteral("a text"));
        out = v.toString();
    }
    // Returns an empty array when the key is absent or is not a list of the requested size, so the
    // callers' loops do nothing. A size of -1 accepts any length.
    QJsonArray array(const char* key, int size = -1)
    {
        seen_.insert(QLatin1String(key));
        const QJsonValue v = o_.value(QLatin1String(key));
        if (!has(key))
            return {};
        if (!v.isArray() || (size >= 0 && v.toArray().size() != size)) {
            fail(key, size >= 0 ? QStringLiteral("a list of %1 values").arg(size)
                                : QStringLiteral("a list"));
            return {};
        }
        return v.toArray();
    }
    // A missing or non-object value yields an empty object, so a Reader built on it sees no keys
    // and keeps every default. Only a present non-object is an error.
    QJsonObject object(const char* key)
    {
        seen_.insert(QLatin1String(key));
        const QJsonValue v = o_.value(QLatin1String(key));
        if (has(key) && !v.isObject())
            fail(key, QStringLiteral("an object"));
        return v.toObject();
    }
    // Only the first failure is kept. Later ones, from this Reader or any other sharing the
    // string, are ignored.
    void fail(const char* key, const QString& expected)
    {
        if (error_->isEmpty())
            *error_ =
                QStringLiteral("%1.%2: expected %3").arg(where_, QLatin1String(key), expected);
    }
    // Reports the first key in the object that no reader call asked for. It then returns whether
    // no error at all has been recorded, not just whether this object had none.
    bool finish()
    {
        for (auto it = o_.begin(); it != o_.end(); ++it)
            if (!seen_.contains(it.key()) && error_->isEmpty())
                *error_ = QStringLiteral("%1: unknown key \"%2\"").arg(where_, it.key());
        return error_->isEmpty();
    }

private:
    // Held by value, since callers pass the temporaries that object() returns.
    QJsonObject o_;
    QString where_;
    QString* error_;
    QSet<QString> seen_;
};

// Converts any iterable of numbers into a JSON array of doubles.
QJsonArray toArray(const auto& values)
{
    QJsonArray a;
    for (auto v : values)
        a.append(double(v));
    return a;
}

} // namespace

// Returns an empty string for a kind not in the table.
QString FaultRule::kindName(Kind k)
{
    for (const auto& n : kindNames)
        if (n.kind == k)
            return QLatin1String(n.name);
    return {};
}

// Leaves *k unchanged when no name matches. The comparison is case-sensitive.
bool FaultRule::kindFromName(const QString& name, Kind* k)
{
    for (const auto& n : kindNames)
        if (name == QLatin1String(n.name)) {
            *k = n.kind;
            return true;
        }
    return false;
}

// The position along the stroke is time times speed, and odd strokes run from the far end; the
// reading is a bell-shaped bump around the middle. With the defaults (10 mm/s, 40 mm, 4 mm, 28 to
// 72 uA), 2000 ms gives x = 20, off = 0 and 72 uA. 1000 ms gives x = 10, off = -2.5 and exp(-6.25)
// ≈ 0.002, about 28.1 uA. Stroke 1 at 1000 ms gives x = 30 and the same reading.
double AreaModel::valueAt(qint64 sinceMs, int stroke) const
{
    double x = double(sinceMs) / 1000.0 * speedMmPerS;
    // Past the end of the stroke the probe stays at the far end, and before the start it stays at
    // position 0.
    x = std::clamp(x, 0.0, lengthMm);
    if (stroke % 2)
        x = lengthMm - x; // back the other way
    const double off = (x - lengthMm / 2) / widthMm;
    return backgroundUa + (peakUa - backgroundUa) * std::exp(-off * off);
}

std::array<double, 24> Scenario::demoSubject()
{
    // Left hand LU PC HT SI TE LI, right hand, left foot SP LR KI BL GB ST,
    // right foot: a healthy adult with somewhat weak kidney and liver points.
    return {78, 72, 69, 85, 81, 88, 82, 70, 66, 87, 79, 92,
            54, 47, 41, 63, 58, 61, 57, 45, 44, 66, 55, 64};
}

// In the default order, each sequence position s holds the point that PointTables gives for s.
Scenario::Scenario()
{
    subject = demoSubject();
    const PointTables tables;
    for (int s = 1; s <= PointCount; ++s)
        order[std::size_t(s - 1)] = tables.SequencePoint(s);
}

bool Scenario::fromJson(const QJsonObject& json, Scenario* out, QString* error)
{
    // Errors collect in a local string, so error may be null. s starts from the defaults, so
    // absent keys keep them.
    QString err;
    Scenario s;
    Reader top(json, QStringLiteral("scenario"), &err);
    top.text("name", s.name);
    top.text("description", s.description);
    // The range is that of quint32.
    top.number("seed", s.seed, 0, 4294967295.0);

    Reader ins(top.object("instrument"), QStringLiteral("instrument"), &err);
    ins.text("hardwareVersion", s.hardwareVersion);
    ins.text("serialNumber", s.serialNumber);
    ins.number("usageCounter", s.usageCounter, 0, UsageCounterMax);
    // trims must hold exactly four values, in the order crgH, crgL, mrgH, mrgL that toJson writes.
    if (ins.has("trims")) {
        const QJsonArray t = ins.array("trims", 4);
        if (t.size() == 4)
            s.trims = {t[0].toInt(), t[1].toInt(), t[2].toInt(), t[3].toInt()};
    }
    Reader fs(ins.object("modelFullScale"), QStringLiteral("instrument.modelFullScale"), &err);
    fs.number("standard", s.modelFullScale.standard, 0, 65535);
    fs.number("high", s.modelFullScale.high, 0, 65535);
    // This nested finish() runs before the remaining instrument keys are read, so an unknown key
    // inside modelFullScale is recorded first.
    fs.finish();
    ins.flag("attached", s.attached);
    ins.flag("heldByOther", s.heldByOther);
    ins.flag("noPermission", s.noPermission);
    // A report carries its ID and a five-character command or answer.
    ins.number("inputReportLength", s.inputReportLength, 6, 4096);
    ins.number("outputReportLength", s.outputReportLength, 6, 4096);
    if (ins.has("shiftKey")) {
        const QJsonArray k = ins.array("shiftKey", 5);
        for (int i = 0; i < k.size(); ++i) {
            const double b = k[i].toDouble(-1);
            if (b < 0 || b > 255 || b != std::trunc(b))
                ins.fail("shiftKey", QStringLiteral("five bytes 0..255"));
            s.shiftKey[std::size_t(i)] = quint8(b);
        }
    }
    // An answer takes at least a millisecond: with none, time stands still
    // on the virtual clock while the link polls.
    ins.number("answerDelayMs", s.answerDelayMs, 1, 60000);
    ins.finish();
    // Checked only when nothing failed before, so the first error stays the one reported. Only the
    // length is checked here.
    if (err.isEmpty() && s.serialNumber.size() != 12)
        err = QStringLiteral("instrument.serialNumber: expected 12 hexadecimal digits");

    Reader sub(top.object("subject"), QStringLiteral("subject"), &err);
    if (sub.has("values")) {
        const QJsonArray v = sub.array("values", 24);
        for (int i = 0; i < v.size(); ++i) {
            // A non-number reads as -1 and so fails the 0..400 range.
            s.subject[std::size_t(i)] = v[i].toDouble(-1);
            if (!(s.subject[std::size_t(i)] >= 0 && s.subject[std::size_t(i)] <= 400))
                sub.fail("values", QStringLiteral("24 readings of 0..400 uA"));
        }
    }
    if (sub.has("order")) {
        const QJsonArray v = sub.array("order", 24);
        QSet<int> seen;
        for (int i = 0; i < v.size(); ++i) {
            s.order[std::size_t(i)] = v[i].toInt();
            seen.insert(v[i].toInt());
        }
        // Twenty-four distinct values with minimum 1 and maximum 24 can only be each of 1..24
        // once; for example, a repeated 5 leaves 23 distinct values. The check runs only on a
        // full-length list, since a wrong length has already failed in array().
        if (v.size() == 24 &&
            (seen.size() != 24 || *std::min_element(s.order.begin(), s.order.end()) != 1 ||
             *std::max_element(s.order.begin(), s.order.end()) != 24))
            sub.fail("order", QStringLiteral("each point 1..24 once"));
    }
    sub.number("noiseCounts", s.noiseCounts, 0, 1000);
    sub.number("highPotentialGain", s.highPotentialGain, 0, 10);
    sub.finish();

    Reader ref(top.object("reference"), QStringLiteral("reference"), &err);
    ref.number("countsAt200uA", s.countsAt200uA, 1, 4095);
    ref.number("gripStandard", s.gripStandard, 0, 4095);
    ref.number("gripHigh", s.gripHigh, 0, 4095);
    ref.number("gripModelStandard", s.gripModelStandard, 0, 4095);
    ref.number("gripModelHigh", s.gripModelHigh, 0, 4095);
    ref.number("gainSlopeStandard", s.gainSlopeStandard, -100, 100);
    ref.number("gainSlopeHigh", s.gainSlopeHigh, -100, 100);
    ref.finish();

    OperatorModel& op = s.operatorModel;
    Reader opr(top.object("operator"), QStringLiteral("operator"), &err);
    opr.flag("enabled", op.enabled);
    opr.number("approachMs", op.approachMs, 0, 3600000);
    opr.number("holdMs", op.holdMs, 0, 3600000);
    opr.number("liftMs", op.liftMs, 0, 3600000);
    opr.number("settleMs", op.settleMs, 0, 60000);
    opr.number("heldOnMs", op.heldOnMs, 0, 3600000);
    // A non-object entry yields an empty object, and so an early lift with default values.
    for (const QJsonValue& v : opr.array("earlyLifts")) {
        OperatorModel::EarlyLift e;
        Reader r(v.toObject(), QStringLiteral("operator.earlyLifts[]"), &err);
        r.number("sequence", e.sequence, 1, 24);
        r.number("afterMs", e.afterMs, 0, 3600000);
        r.number("times", e.times, 0, 1000);
        r.finish();
        op.earlyLifts << e;
    }
    for (const QJsonValue& v : opr.array("heldOn"))
        op.heldOn << v.toInt();
    opr.number("gripSlipAfterMs", op.gripSlipAfterMs, -1, 3600000);
    opr.number("gripSlips", op.gripSlips, 0, 1000);
    opr.finish();

    AreaModel& area = s.area;
    Reader ar(top.object("area"), QStringLiteral("area"), &err);
    ar.flag("enabled", area.enabled);
    ar.number("backgroundUa", area.backgroundUa, 0, 400);
    ar.number("peakUa", area.peakUa, 0, 400);
    ar.number("widthMm", area.widthMm, 0.1, 1000);
    ar.number("lengthMm", area.lengthMm, 1, 1000);
    ar.number("speedMmPerS", area.speedMmPerS, 0.1, 1000);
    ar.number("pauseMs", area.pauseMs, 0, 3600000);
    ar.finish();

    for (const QJsonValue& v : top.array("faults")) {
        FaultRule f;
        Reader r(v.toObject(), QStringLiteral("faults[]"), &err);
        QString kind;
        r.text("kind", kind);
        // kind has no default: when it is absent, the empty string matches no name and the entry
        // fails.
        if (!FaultRule::kindFromName(kind, &f.kind))
            r.fail("kind", QStringLiteral("one of busy, probe-fault, silence, garbled, short, "
                                          "long, delay, write-failure, removal"));
        r.text("command", f.command);
        r.number("skip", f.skip, 0, 1e9);
        r.number("count", f.count, -1, 1e9);
        r.number("fromMs", f.fromMs, 0, 1e12);
        r.number("untilMs", f.untilMs, -1, 1e12);
        r.number("length", f.length, 0, 4096);
        r.text("extra", f.extra);
        r.number("delayMs", f.delayMs, 1, 3600000);
        r.number("reattachMs", f.reattachMs, -1, 1e12);
        r.finish();
        s.faults << f;
    }
    for (const QJsonValue& v : top.array("plugEvents")) {
        PlugEvent p;
        Reader r(v.toObject(), QStringLiteral("plugEvents[]"), &err);
        // atMs is limited to one day on the simulator's clock.
        r.number("atMs", p.atMs, 0, 24 * 3600000.0);
        r.flag("attach", p.attach);
        r.finish();
        s.plugEvents << p;
    }
    // The top-level unknown-key check runs last, after every section has been read.
    top.finish();
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return false;
    }
    *out = s;
    return true;
}

// A file that cannot be opened, is not a JSON object, or fails fromJson returns false with a
// message naming the path. *out changes only on success.
bool Scenario::load(const QString& path, Scenario* out, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    // A root that parses as an array is refused here as well.
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("%1: not a JSON object (%2 at offset %3)")
                         .arg(path, pe.errorString())
                         .arg(pe.offset);
        return false;
    }
    QString err;
    if (!fromJson(doc.object(), out, &err)) {
        if (error)
            *error = path + QStringLiteral(": ") + err;
        return false;
    }
    return true;
}

// Writes every field under the key names and nesting that fromJson reads. 64-bit times and the
// seed are written as doubles.
QJsonObject Scenario::toJson() const
{
    QJsonObject ins{
        {QStringLiteral("hardwareVersion"), hardwareVersion},
        {QStringLiteral("serialNumber"), serialNumber},
        {QStringLiteral("usageCounter"), usageCounter},
        {QStringLiteral("trims"),
         toArray(std::array<int, 4>{trims.crgH, trims.crgL, trims.mrgH, trims.mrgL})},
        {QStringLiteral("modelFullScale"),
         QJsonObject{{QStringLiteral("standard"), modelFullScale.standard},
                     {QStringLiteral("high"), modelFullScale.high}}},
        {QStringLiteral("attached"), attached},
        {QStringLiteral("heldByOther"), heldByOther},
        {QStringLiteral("noPermission"), noPermission},
        {QStringLiteral("inputReportLength"), inputReportLength},
        {QStringLiteral("outputReportLength"), outputReportLength},
        {QStringLiteral("shiftKey"), toArray(shiftKey)},
        {QStringLiteral("answerDelayMs"), double(answerDelayMs)},
    };
    QJsonObject sub{
        {QStringLiteral("values"), toArray(subject)},
        {QStringLiteral("order"), toArray(order)},
        {QStringLiteral("noiseCounts"), noiseCounts},
        {QStringLiteral("highPotentialGain"), highPotentialGain},
    };
    QJsonObject ref{
        {QStringLiteral("countsAt200uA"), countsAt200uA},
        {QStringLiteral("gripStandard"), gripStandard},
        {QStringLiteral("gripHigh"), gripHigh},
        {QStringLiteral("gripModelStandard"), gripModelStandard},
        {QStringLiteral("gripModelHigh"), gripModelHigh},
        {QStringLiteral("gainSlopeStandard"), gainSlopeStandard},
        {QStringLiteral("gainSlopeHigh"), gainSlopeHigh},
    };
    const OperatorModel& op = operatorModel;
    QJsonArray early;
    for (const auto& e : op.earlyLifts)
        early.append(QJsonObject{{QStringLiteral("sequence"), e.sequence},
                                 {QStringLiteral("afterMs"), double(e.afterMs)},
                                 {QStringLiteral("times"), e.times}});
    QJsonObject opr{
        {QStringLiteral("enabled"), op.enabled},
        {QStringLiteral("approachMs"), double(op.approachMs)},
        {QStringLiteral("holdMs"), double(op.holdMs)},
        {QStringLiteral("liftMs"), double(op.liftMs)},
        {QStringLiteral("settleMs"), double(op.settleMs)},
        {QStringLiteral("earlyLifts"), early},
        {QStringLiteral("heldOn"), toArray(op.heldOn)},
        {QStringLiteral("heldOnMs"), double(op.heldOnMs)},
        {QStringLiteral("gripSlipAfterMs"), double(op.gripSlipAfterMs)},
        {QStringLiteral("gripSlips"), op.gripSlips},
    };
    const QJsonObject areaJson{
        {QStringLiteral("enabled"), area.enabled},
        {QStringLiteral("backgroundUa"), area.backgroundUa},
        {QStringLiteral("peakUa"), area.peakUa},
        {QStringLiteral("widthMm"), area.widthMm},
        {QStringLiteral("lengthMm"), area.lengthMm},
        {QStringLiteral("speedMmPerS"), area.speedMmPerS},
        {QStringLiteral("pauseMs"), double(area.pauseMs)},
    };
    QJsonArray faultList;
    for (const FaultRule& f : faults)
        faultList.append(QJsonObject{
            {QStringLiteral("kind"), FaultRule::kindName(f.kind)},
            {QStringLiteral("command"), f.command},
            {QStringLiteral("skip"), f.skip},
            {QStringLiteral("count"), f.count},
            {QStringLiteral("fromMs"), double(f.fromMs)},
            {QStringLiteral("untilMs"), double(f.untilMs)},
            {QStringLiteral("length"), f.length},
            {QStringLiteral("extra"), f.extra},
            {QStringLiteral("delayMs"), double(f.delayMs)},
            {QStringLiteral("reattachMs"), double(f.reattachMs)},
        });
    QJsonArray plugs;
    for (const PlugEvent& p : plugEvents)
        plugs.append(QJsonObject{{QStringLiteral("atMs"), double(p.atMs)},
                                 {QStringLiteral("attach"), p.attach}});
    return QJsonObject{
        {QStringLiteral("name"), name},         {QStringLiteral("description"), description},
        {QStringLiteral("seed"), double(seed)}, {QStringLiteral("instrument"), ins},
        {QStringLiteral("subject"), sub},       {QStringLiteral("reference"), ref},
        {QStringLiteral("operator"), opr},      {QStringLiteral("area"), areaJson},
        {QStringLiteral("faults"), faultList},  {QStringLiteral("plugEvents"), plugs},
    };
}

} // namespace vyra
