// What every window test starts from: a data folder of its own (settings, log, database), and
// dialogs answered without showing them, their texts kept for the test to read.
#pragma once

#include "DataFolder.h"
#include "Dialogs.h"

#include <QAbstractItemView>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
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

    QTemporaryDir FData;
};
