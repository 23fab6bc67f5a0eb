/*
 * Connects the exchange service to a freshly started simulator on loopback with a wait timeout of
 * 2000, then clears the simulator's log and the recorded statuses, so each test sees only its own
 * traffic; the helpers filter logged requests down to command 255 data and pass parameter values
 * through Windows-1251.
 */
#include "ParamsFixture.h"

#include "ServiceInsides.h"
#include "SimPacket.h"
#include "Talvora25Ecr.h"
#include "Win1251.h"

void ParamsTest::SetUp() {
    ASSERT_TRUE(FSim.Start());
    FService.SetIPAdress(QStringLiteral("127.0.0.1"));
    FService.SetPort(QString::number(FSim.Port()));
    FService.SetStatusProc([this](const QString& text, int percent) { FStatuses.append({text, percent}); });
    TServiceInsides::Ecr(FService).SetWaitTimeout(2000);
    ASSERT_TRUE(FService.Connect()) << FNotes.Messages.join(u'\n').toStdString();
    FSim.ClearLog();
    FStatuses.clear();
}

void ParamsTest::TearDown() {
    FService.Disconnect();
}

QByteArrayList ParamsTest::ParamRequests() const {
    QByteArrayList data;
    for (QByteArray raw : FSim.Requests()) {
        const std::optional<regsim::TSimRequest> r = regsim::TakeRequest(raw);
        // Requests that TakeRequest cannot parse, and commands other than 255, are skipped.
        if (r && r->Cop == regsim::SimCommand && r->Command == 255)
            data << r->Data;
    }
    return data;
}

void ParamsTest::SetParam(const QByteArray& Key, const QString& Value) {
    FSim.SetParameter(Key, win1251::Encode(Value));
}

QString ParamsTest::Param(const QByteArray& Key) const {
    return win1251::Decode(FSim.Parameter(Key));
}
