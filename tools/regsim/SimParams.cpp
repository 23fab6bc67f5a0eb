/*
 * Serves the register's named settings over command 255. Each setting in the spec table gets one
 * handler, registered under its name followed by a TAB. The handler checks the name and index,
 * then reads or stores the value in the state's parameter map under the key SimParamKey builds.
 * InstallParamHandlers first fills that map with an empty value for every key, then lays the
 * starting values over it.
 */
#include "SimParams.h"

#include "RegisterSimulator.h"
#include "Win1251.h"

namespace regsim {

namespace {

// A header or footer line holds as many characters as the receipt is wide.
constexpr int LineLength = 32;
constexpr int ParamsError = -12001;

TSimAnswer Refused() {
    return TSimAnswer::Failure(ParamsError, win1251::Encode(QStringLiteral("Ошибка в параметрах команды")));
}

// The index text of a request: -1 for an empty one, -2 for one that is not a plain decimal number.
int ParseIndex(const QByteArray& Text) {
    if (Text.isEmpty())
        return -1;
    bool ok = false;
    const int index = Text.toInt(&ok, 10);
    // Only canonical decimal text counts, so "3" gives 3. "03", "+3" and "-1" give -2, because
    // their text differs from the number written back.
    return ok && index >= 0 && Text == QByteArray::number(index) ? index : -2;
}

TSimAnswer Answer(const TSimParamSpec& Setting, const TSimRequest& Request, TSimState& State) {
    const QList<QByteArray> fields = Request.Fields();
    const int index = ParseIndex(fields.value(1));
    // A plain setting needs an empty index field, and a list setting needs an index from 0 to
    // Count - 1. "Header\t3\t" reaches Header3, while "SimPin\t0\t" is refused.
    const bool indexFits = Setting.Count == 0 ? index == -1 : index >= 0 && index < Setting.Count;
    if (fields.value(0) != Setting.Name || !indexFits)
        return Refused();
    const QByteArray key = SimParamKey(Setting.Name, index);
    const QByteArray value = fields.value(2);
    // An empty or missing value field means a read. It returns whatever is stored under the key,
    // or an empty field if nothing is.
    if (value.isEmpty())
        return TSimAnswer::Data({State.Parameters.value(key)});
    // The limit counts the bytes of the value as received, so a 33-byte header line is refused.
    if (Setting.MaxLength > 0 && value.size() > Setting.MaxLength)
        return Refused();
    State.Parameters.insert(key, value);
    // A store answers "P" and a TAB, with no fields.
    return TSimAnswer::Data({});
}

QList<QPair<QByteArray, QString>> StartingValues() {
    return {
        {"Header0", QStringLiteral("ТОВ \"ТАЛВОРА ЗЕВО\"")},
        {"Header1", QStringLiteral("Магазин \"Продукти\"")},
        {"Header2", QStringLiteral("м. Київ, вул. Садова, 1")},
        {"Footer0", QStringLiteral("Дякуємо за покупку!")},
        {"APN0", QStringLiteral("internet")},
        {"LanMAC", QStringLiteral("02:00:5E:00:53:01")},
        {"DHCPenable", QStringLiteral("0")},
        {"LAN_IP", QStringLiteral("192.0.2.10")},
        {"LAN_NetMask", QStringLiteral("255.255.255.0")},
        {"LAN_Gateway", QStringLiteral("192.0.2.1")},
        {"LAN_PriDNS", QStringLiteral("192.0.2.53")},
    };
}

} // namespace

const QList<TSimParamSpec>& SimParamSpecs() {
    static const QList<TSimParamSpec> specs = {
        {"Header", 10, LineLength}, {"Footer", 10, LineLength}, {"SimPin", 0, 8},       {"APN", 2, 64},
        {"APN_User", 2, 32},        {"APN_Pass", 2, 32},        {"LanMAC", 0, 17},      {"DHCPenable", 0, 1},
        {"LAN_IP", 0, 15},          {"LAN_NetMask", 0, 15},     {"LAN_Gateway", 0, 15}, {"LAN_PriDNS", 0, 15},
        {"LAN_SecDNS", 0, 15},
    };
    return specs;
}

QByteArray SimParamKey(const QByteArray& Name, int Index) {
    return Index < 0 ? Name : Name + QByteArray::number(Index);
}

void InstallParamHandlers(TRegisterSimulator& Simulator) {
    Simulator.WithState([](TSimState& State) {
        // Every element answers, an empty one with an empty value.
        for (const TSimParamSpec& setting : SimParamSpecs()) {
            // Plain settings use the bare name as key and list elements use the name and index,
            // matching what the handler looks up.
            if (setting.Count == 0)
                State.Parameters.insert(setting.Name, QByteArray());
            for (int i = 0; i < setting.Count; ++i)
                State.Parameters.insert(SimParamKey(setting.Name, i), QByteArray());
        }
        // These run after the blanks and overwrite them. A key such as "APN0" names list element
        // 0.
        for (const auto& [key, value] : StartingValues())
            State.Parameters.insert(key, win1251::Encode(value));
    });
    for (const TSimParamSpec& setting : SimParamSpecs())
        Simulator.SetHandler(255, setting.Name + '\t', [setting](const TSimRequest& Request, TSimState& State) {
            return Answer(setting, Request, State);
        });
}

} // namespace regsim
