#pragma once

// Expert programs (EkPro), their conditions (EkPrDt) and program groups
// (EKProGP) of the main database or the program library.

#include "core/records.h"
#include "store/measurementstore.h" // StoreStatus

#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

namespace vyra {

// Every program with its conditions, in the order of the EkProB index (by
// ProNo, then MKEY); each program's conditions by MKEY. Reads ProMed1-3 and
// ProHel1-5 when the table has them (the program library).
std::vector<ExpertProgram> loadPrograms(const QSqlDatabase& db);
// One program with its conditions.
std::optional<ExpertProgram> loadProgram(const QSqlDatabase& db, int mkey);
// The first program (EkProB order) whose number equals `proNo`, letter case
// ignored (the program number uniqueness test).
std::optional<ExpertProgram> findProgramByNo(const QSqlDatabase& db, const QString& proNo);
// The first program whose trimmed name equals `name` (matching and advice: the
// library list finds a program by its name).
std::optional<ExpertProgram> findProgramByName(const QSqlDatabase& db, const QString& name);
int countPrograms(const QSqlDatabase& db);

// Program groups in the order of the ProGrp index.
std::vector<ProgramGroup> loadProgramGroups(const QSqlDatabase& db);

// Adds a program (without its conditions); ProNo is trimmed, must not be
// empty and must not exist yet, letter case ignored (Duplicate carries the
// holder's trimmed ProName). Sets p.MKEY.
StoreStatus insertProgram(const QSqlDatabase& db, ExpertProgram& p);
// Writes every field of program p.MKEY except ProNo (never changed).
StoreStatus updateProgram(const QSqlDatabase& db, const ExpertProgram& p);
// Deletes the program and every condition with its ProNo, in one transaction.
StoreStatus deleteProgram(const QSqlDatabase& db, int mkey);

// Adds a condition; sets c.MKEY.
StoreStatus insertCondition(const QSqlDatabase& db, ProgramCondition& c);
StoreStatus updateCondition(const QSqlDatabase& db, const ProgramCondition& c);
StoreStatus deleteCondition(const QSqlDatabase& db, int mkey);
// "確認異動" of the program editor: the condition (added when c.MKEY is 0) and the
// program's photo and ProScal, in one transaction: either both rows change or
// neither does.
StoreStatus storeConditionAndPhoto(const QSqlDatabase& db, ProgramCondition& c, int programMkey,
                                   bool proScal, const QByteArray& proPict);

} // namespace vyra
