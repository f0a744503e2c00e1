// The instrument protocol as pure functions: shift, framing, answers and
// their decoders.
#include "device/protocol.h"

#include <QTest>

using namespace vyra;

// Each slot exercises the pure protocol functions with fixed inputs and expected outputs; no
// device, link or clock is involved.
class TestProtocol : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shiftRoundTrip()
    {
        // Covers every byte value at each of the five shifted positions: shifting and then calling
        // shiftText with the third argument true must give the text back, so the reverse shift
        // wraps modulo 256 as the forward one does.
        for (int c = 0; c < 256; ++c) {
            const QByteArray text(5, char(c));
            QCOMPARE(shiftText(shiftText(text, InstrumentShiftKey), InstrumentShiftKey, true),
                     text);
        }
        // Position i moves by key[i] - 15, modulo 256; beyond five characters
        // nothing moves.
        const ShiftKey key{15, 16, 14, 0xFF, 0};
        // Worked through: 'A' is 65; keys 15, 16 and 14 give 65, 66 ('B') and 64 ('@'); 0xFF gives
        // 65 + 240 = 305, which wraps to 49 ('1'); 0 gives 65 - 15 = 50 ('2'); the sixth and
        // seventh 'A' stay.
        QCOMPARE(shiftText(QByteArray("AAAAAAA"), key), QByteArray("AB@12AA"));
    }

    void outputReport_data()
    {
        // Each row gives a command, the requested report length and the unshifted report: a zero
        // report ID byte, the command, then blanks up to the length.
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("expected"); // before shifting
        QTest::newRow("padded to the report length") << "D0000" << 9 << QByteArray("\0D0000   ", 9);
        QTest::newRow("exact") << "X0000" << 6 << QByteArray("\0X0000", 6);
        // With length 4 only the ID byte and three command characters fit, so the command is cut
        // rather than the report grown.
        QTest::newRow("cut to a short report") << "S8863" << 4 << QByteArray("\0S88", 4);
        // Length 1 leaves room for the ID byte alone and the command disappears.
        QTest::newRow("report ID only") << "S8863" << 1 << QByteArray("\0", 1);
    }
    void outputReport()
    {
        QFETCH(QString, command);
        QFETCH(int, length);
        QFETCH(QByteArray, expected);
        const QByteArray report = encodeOutputReport(command, length, InstrumentShiftKey);
        QCOMPARE(report.size(), length);
        QCOMPARE(report[0], '\0');
        // The command is shifted, the padding is not.
        QCOMPARE(report.mid(1, 5), shiftText(expected.mid(1, 5), InstrumentShiftKey));
        QCOMPARE(report.mid(6), expected.mid(6));
        // Decoding drops the ID byte, undoes the shift and trims the blank padding, so the
        // four-byte report gives back "S88".
        QCOMPARE(decodeOutputReport(report, InstrumentShiftKey),
                 QString::fromLatin1(expected.mid(1)).trimmed());
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("answer");
        // Builds what the instrument sends for an answer: the text shifted with the instrument
        // key.
        const auto sh = [](const char* t) { return shiftText(QByteArray(t), InstrumentShiftKey); };
        QTest::newRow("five characters, zero padding")
            << sh("D0FA0") + QByteArray(3, '\0') << "D0FA0";
        // Blanks, tab, CR, LF and DEL around the shifted text are stripped before the answer is
        // restored.
        QTest::newRow("blanks and controls around") << " \t" + sh("R0D1E") + "\r\n \x7f"
                                                    << "R0D1E";
        // Busy and probe-fault answers come without the shift and must still decode to themselves
        // once the zero or blank padding is gone.
        QTest::newRow("busy arrives plain") << QByteArray("Z0000\0\0\0", 8) << "Z0000";
        QTest::newRow("probe fault arrives plain") << QByteArray("Z0001   ") << "Z0001";
        // A six-character answer is not restored: the shifted bytes and the trailing '7' come back
        // unchanged.
        QTest::newRow("six characters stored as they arrive")
            << sh("D0FA0") + "7" << QString::fromLatin1(sh("D0FA0") + "7");
        // Answers shorter than five characters are unshifted position by position for as many
        // characters as arrive.
        QTest::newRow("short answer restored as far as it goes") << sh("D0F") << "D0F";
        QTest::newRow("one character") << sh("D") << "D";
        QTest::newRow("empty report") << QByteArray() << "";
        QTest::newRow("only padding") << QByteArray(63, '\0') << "";
        // Trimming touches only the ends; a blank inside the answer is kept.
        QTest::newRow("inner blank kept") << sh("D0 A0") << "D0 A0";
    }
    void answers()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, answer);
        QCOMPARE(decodeAnswer(data, InstrumentShiftKey), answer);
    }

    void answerEncodingMatchesDecoding()
    {
        // "D0" is shorter than five characters, so encoding must pad it to eight bytes in a way
        // decodeAnswer removes again.
        for (const char* a : {"D0FA0", "Z0000", "Z0001", "R0D1E", "W0601", "D0"}) {
            const QByteArray data = encodeAnswer(QLatin1String(a), 8, InstrumentShiftKey);
            QCOMPARE(data.size(), 8);
            QCOMPARE(decodeAnswer(data, InstrumentShiftKey), QLatin1String(a));
        }
    }

    void probeValue_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("value");
        // The value is read as hex, in either case, from the characters after the two-character
        // prefix: "FFF" is 4095.
        QTest::newRow("full") << "D0FFF" << 4095;
        QTest::newRow("lower case") << "D0fa0" << 0xFA0;
        // A probe-fault answer is not special here; its digits "001" read as 1.
        QTest::newRow("probe fault reads 1") << "Z0001" << 1;
        QTest::newRow("empty") << "" << 0;
        // With no digits after the prefix the value is 0; two digits still count, "FA" giving 250.
        QTest::newRow("short") << "D0" << 0;
        QTest::newRow("two digits") << "D0FA" << 0xFA;
        // A non-hex character, a minus sign or an 'x' makes the whole value 0 rather than a
        // partial number.
        QTest::newRow("not hex") << "D0XYZ" << 0;
        QTest::newRow("sign is not a digit") << "D0-12" << 0;
        QTest::newRow("prefix is not a digit") << "D0x12" << 0;
        // A blank before the digits does not spoil the value: "D0 12" still reads 0x12.
        QTest::newRow("blank inside") << "D0 12" << 0x12;
    }
    void probeValue()
    {
        QFETCH(QString, answer);
        QFETCH(int, value);
        QCOMPARE(decodeProbeValue(answer), value);
    }

    void registers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("trim"); // with the default 30
        // The register text is what follows the three-character prefix: "R0D1E" gives "1E", and
        // "Z0000" gives "00".
        QTest::newRow("two digits") << "R0D1E"
                                    << "1E" << 0x1E;
        // Empty, one-digit or non-hex text makes decodeTrim return the fallback it is given, here
        // 30.
        QTest::newRow("no answer") << ""
                                   << "" << 30;
        QTest::newRow("one digit") << "R0D1"
                                   << "1" << 30;
        QTest::newRow("not hex") << "R0DZZ"
                                 << "ZZ" << 30;
        // "00" decodes to 0, so a zero trim is a real value rather than the fallback.
        QTest::newRow("busy") << "Z0000"
                              << "00" << 0;
    }
    void registers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, text);
        QFETCH(int, trim);
        QCOMPARE(decodeRegisterText(answer), text);
        QCOMPARE(decodeTrim(decodeRegisterText(answer), 30), trim);
    }

    void usageCounter_data()
    {
        QTest::addColumn<int>("counter");
        QTest::addColumn<QStringList>("written");
        // The next value, counter + 1, is written as three two-digit hex bytes, high first: 0xFF +
        // 1 = 0x000100 gives "00", "01", "00".
        QTest::newRow("0000FF") << 0xFF << QStringList{"00", "01", "00"};
        QTest::newRow("zero") << 0 << QStringList{"00", "00", "01"};
        QTest::newRow("FFFFFE") << 0xFFFFFE << QStringList{"FF", "FF", "FF"};
        // At 0xFFFFFF the increment stops instead of wrapping; the bytes stay "FF".
        QTest::newRow("saturates at FFFFFF") << 0xFFFFFF << QStringList{"FF", "FF", "FF"};
    }
    void usageCounter()
    {
        QFETCH(int, counter);
        QFETCH(QStringList, written);
        const auto w = encodeUsageIncrement(counter);
        QCOMPARE((QStringList{w[0], w[1], w[2]}), written);
        QCOMPARE(decodeUsageCounter(w[0], w[1], w[2]), std::min(counter + 1, 0xFFFFFF));
        // A missing high byte makes the whole counter read as 0.
        QCOMPARE(decodeUsageCounter(QString(), w[1], w[2]), 0);
    }

    void modelFullScale()
    {
        // The two hex bytes form a high/low pair: 0x0F and 0xDC give 0x0FDC = 4060; 0x10 and 0x00
        // give 4096.
        QCOMPARE(decodeModelFullScale(QStringLiteral("0F"), QStringLiteral("DC")), 4060);
        QCOMPARE(decodeModelFullScale(QStringLiteral("10"), QStringLiteral("00")), 4096);
        // An empty or one-digit high byte gives 4060 instead of a partial value.
        QCOMPARE(decodeModelFullScale(QString(), QStringLiteral("00")), 4060);
        QCOMPARE(decodeModelFullScale(QStringLiteral("1"), QStringLiteral("00")), 4060);
    }

    void commandTexts()
    {
        // Register commands carry the register and value as two hex digits each: register 0x0D,
        // value 0 gives "R0D00".
        QCOMPARE(registerReadCommand(0x0D), QStringLiteral("R0D00"));
        QCOMPARE(registerWriteCommand(6, 1), QStringLiteral("W0601"));
        // The gain is clamped to 0..255 before formatting: 120 is "78", 300 becomes "FF", -4
        // becomes "00".
        QCOMPARE(gainTrimCommand(120), QStringLiteral("G0078"));
        QCOMPARE(gainTrimCommand(300), QStringLiteral("G00FF"));
        QCOMPARE(gainTrimCommand(-4), QStringLiteral("G0000"));
        QCOMPARE(lampCommand('F', LampHalf), QStringLiteral("F007F"));
        QCOMPARE(inputCommand(3), QStringLiteral("K0003"));
        QCOMPARE(potentialCommand(true), QStringLiteral("H0000"));
    }

    void soundCues()
    {
        // A cue gives one or two five-character commands; 0 and 14 give none.
        QCOMPARE(soundCueCommands(2), (QStringList{"S885E", "S8862"}));
        QCOMPARE(soundCueCommands(6), (QStringList{"S6864", "S4F62"}));
        QCOMPARE(soundCueCommands(13), QStringList{"SC040"});
        QVERIFY(soundCueCommands(0).isEmpty());
        QVERIFY(soundCueCommands(14).isEmpty());
        for (int n = 1; n <= SoundCueCount; ++n)
            for (const QString& c : soundCueCommands(n))
                QVERIFY(c.size() == 5 && c.startsWith(QLatin1Char('S')));
    }

    void modelVersion()
    {
        // Blanks and tabs around the version text are ignored; the "A01" text and an empty text
        // are not register-calibrated.
        QVERIFY(isRegisterCalibratedVersion(QStringLiteral("VYRA6-20051706-A02")));
        QVERIFY(isRegisterCalibratedVersion(QStringLiteral("  VYRA6-20051706-A02 \t")));
        QVERIFY(!isRegisterCalibratedVersion(QStringLiteral("VYRA6-20051706-A01")));
        QVERIFY(!isRegisterCalibratedVersion(QString()));
    }
};

QTEST_GUILESS_MAIN(TestProtocol)
#include "test_protocol.moc"
