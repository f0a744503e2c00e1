#pragma once

// Plain records of the database tables, as the rest of the system sees
// them. Reading and writing them is the store's job; everything else only
// passes them around.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace vyra {

// A row of EkCust: one subject.
struct SubjectRecord
{
    QString CustNo;
    QString Name;
    bool Sex = true;   // true = male
    double DBirth = 0; // day number; <= 4000 is unknown
    QString Addr;
    QString Tel;
    QString Tel2;
    QString Tel3;
    QString EMail;
    QString Memo;
    double PreMea = 0;
    // Carried by conversion, import and export; no window shows them.
    std::optional<QString> BType;
    std::optional<double> Height;
    std::optional<double> Weight;
    std::optional<QString> CustCat;
    std::optional<QString> CustFG;
    bool PrtFG = false;
    // The stored row's identity (numbers may repeat after an import); 0 for
    // a subject not read from the database. Set by the store.
    qint64 rowKey = 0;
};

// A row of EkData: one measurement. EK[0] is point 1.
struct MeasurementRecord
{
    int MKEY = 0; // 0 until stored
    QString CustNo;
    double EkDate = 0;
    bool EkVota = false; // true = high potential
    std::array<double, 24> EK{};
    QString MEMO1;
    std::optional<QString> MEMO2;
    std::optional<QString> AutoKey;
    QString STD; // QualityScoreText; empty when none
    bool PrtFG = false;
    bool Simulated = false; // taken on the simulated instrument

    bool isComplete() const
    {
        for (double v : EK)
            if (!(v > 0))
                return false;
        return true;
    }
};

// A row of EkPrDt: one condition of an expert program.
struct ProgramCondition
{
    int MKEY = 0;
    QString ProNo;
    QString ProSubN;
    QString ProNote;
    QString ProAnd;  // 24-position condition code (required items)
    QString ProCond; // 24-position condition code
    int ProAGL = 0;  // age range, low
    int ProAGH = 0;  // age range, high
    double ProEng = 0;
    bool ProFlg = false;
    bool PrtFG = false;
};

// A row of EkPro: one expert program. The library's programs carry the
// advice texts ProMed1-3 and ProHel1-5 as well.
struct ExpertProgram
{
    int MKEY = 0;
    QString ProNo;
    QString ProName;
    QString ProData;
    QByteArray ProPict;
    bool ProScal = false;
    bool PrtFG = false;
    QString ProFN;
    std::array<QString, 4> ProScrp;
    std::array<QString, 4> ProPrg;
    std::array<QString, 4> ProParm;
    QString ProGrp;
    std::array<QString, 3> ProMed;
    std::array<QString, 5> ProHel;
    std::vector<ProgramCondition> conditions;
};

// A row of EKProGP: a program group.
struct ProgramGroup
{
    int MKEY = 0;
    QString ProGrp;
    QString ProName;
    QString ProAss1;
    QString ProAss2;
    QString ProDsc;
    bool ProFG1 = false;
};

// A row of EKMTDB: the advice texts of one meridian (MKEY 1 to 12) or of one
// whole-body state (13 to 17), deciphered.
struct AdviceRow
{
    int MKEY = 0;
    std::array<QString, 5> DtEA; // DtEA1 .. DtEA5
    std::array<QString, 3> DtPot;
    std::array<QString, 3> DtMA;
    std::array<QString, 5> DtMH;
    std::array<QString, 5> DtML;
    QByteArray DtGpM; // picture of the meridian; may be empty
    // Fields whose stored text did not decipher (they read as empty).
    QStringList undecipherable;
};

} // namespace vyra
