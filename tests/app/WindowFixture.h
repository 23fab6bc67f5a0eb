// What every window test starts from: a data folder of its own (settings, log, database), and
// dialogs answered without showing them, their texts kept for the test to read.
#pragma once

#include "DataFolder.h"
#include "DatabaseStartup.h"
#include "Dialogs.h"

#include <QAbstractItemView>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

// The child of a window or page with this object name; the test fails (and stops) when there is none.
template <class T> T* Child(const QObject* Parent, const char* Name) {
    T* found = Parent ? Parent->findChild<T*>(QString::fromLatin1(Name)) : nullptr;
    if (!found) {
        ADD_FAILURE() << "no child named " << Name;
        throw std::logic_error(std::string("no child named ") + Name);
    }
    return found;
}
template <class T> T* Child(const QObject& Parent, const char* Name) {
    return Child<T>(&Parent, Name);
}
// The child named Name of a numbered or keyed row ("HeaderEdit3").
template <class T> T* Child(const QObject& Parent, const QString& Name) {
    return Child<T>(&Parent, Name.toLatin1().constData());
}

// The model a named grid or table view of Parent shows; the test fails when it is not of type M.
template <class M> M* ViewModel(const QObject& Parent, const char* ViewName) {
    M* model = dynamic_cast<M*>(Child<QAbstractItemView>(Parent, ViewName)->model());
    if (!model) {
        ADD_FAILURE() << ViewName << " shows no model of the expected type";
        throw std::logic_error(std::string(ViewName) + " shows no model of the expected type");
    }
    return model;
}
template <class M> M* ViewModel(const QObject* Parent, const char* ViewName) {
    return ViewModel<M>(*Parent, ViewName);
}

// The database a window started with Data as its data folder opens: the embedded file made there.
inline TDatabaseAddress WindowDatabase(const QTemporaryDir& Data) {
    return TDatabaseAddress::Of(TDBConnectionSettings(), NewDatabaseFilePath(Data.path()));
}

class TWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FData.isValid());
        SetDataDirOverride(FData.path());
        TDialogs::SetUnattended(true);
        TDialogs::ClearAnswered();
    }
    void TearDown() override {
        SetDataDirOverride(QString());
        TDialogs::SetUnattended(false);
    }

    // A connection of the test's own to the window's database.
    std::unique_ptr<TMyDB> OpenWindowDatabase() const { return OpenConnection(WindowDatabase(FData)); }

    QTemporaryDir FData;
};
