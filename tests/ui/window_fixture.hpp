#pragma once
// The operator window on a FakeShow, shown for each test and closed after it.

#include "fake_show.hpp"
#include "ui/operator_window.hpp"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace ambertide::testing {

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<OperatorWindow>(show);
        window->show();
    }
    void TearDown() override { window.reset(); }

    template <typename T = QWidget> T* find(const char* name) {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    std::shared_ptr<FakeShow> show = std::make_shared<FakeShow>();
    std::unique_ptr<OperatorWindow> window;
};

} // namespace ambertide::testing
