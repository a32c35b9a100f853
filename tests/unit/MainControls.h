/*
 * Looks up the main window's controls by object name with findChild and hands them to tests as
 * typed pointers. Controls fills every field of TMainControls in turn. If a name is missing, or
 * the object found is not of the field's type, it throws std::runtime_error naming the control, so
 * a renamed control fails at lookup rather than as a null pointer later. The window keeps
 * ownership, so the pointers are valid only while that window lives.
 */
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <stdexcept>
#include <string>

#include "app/Shape.h"

// The main window's controls as a test reaches them: by the object names they carry, as
// a tool that drives the window would. The window keeps the controls to itself.
struct TMainControls {
  // Each field carries the same name as the object it points to.
  QPushButton* BtnOpenDir;
  QAction* ChkAppend1;
  QAction* ChkAppend2;
  QAction* ChkAppend3;
  QComboBox* ChkArea;
  QAction* ChkAudio;
  QComboBox* ChkJPG_qual;
  QAction* ChkLangEn;
  QAction* ChkLangJa;
  QAction* ChkLangKo;
  QAction* ChkLangRu;
  QAction* ChkLog;
  QAction* ChkMouse;
  QAction* ChkNotify;
  QAction* ChkRegStart;
  QComboBox* ChkSaveTo;
  QAction* ChkSound1;
  QAction* ChkSound2;
  QAction* ChkSound3;
  QLabel* LblArea;
  QLabel* LblColor;
  QListWidget* LstColor;
  QAction* MnuCaptureDelayed;
  QAction* MnuColorCopy;
  QAction* MnuColorDelete;
  QAction* MnuHotKey;
  QMenu* MnuLanguage;
  QAction* MnuOpenDir;
  QAction* MnuQuit;
  QAction* MnuSaveDir;
  QStackedWidget* PnlMain;
  TShape* ShpColor;
  QTimer* TmrColor;
};

inline TMainControls Controls(const QObject& Window) {
  // Value-initialised, so every field starts null until its lookup succeeds.
  TMainControls c{};
  // A template lambda deduces T from the field it fills, so findChild returns only an object of
  // exactly that type. findChild searches all descendants by default, so non-widget children such
  // as TmrColor are found too.
  const auto find = [&Window]<class T>(T*& Control, const char* Name) {
    Control = Window.findChild<T*>(QLatin1String(Name));
    if (!Control) throw std::runtime_error(std::string("the main window has no control ") + Name);
  };
  find(c.BtnOpenDir, "BtnOpenDir");
  find(c.ChkAppend1, "ChkAppend1");
  find(c.ChkAppend2, "ChkAppend2");
  find(c.ChkAppend3, "ChkAppend3");
  find(c.ChkArea, "ChkArea");
  find(c.ChkAudio, "ChkAudio");
  find(c.ChkJPG_qual, "ChkJPG_qual");
  find(c.ChkLangEn, "ChkLangEn");
  find(c.ChkLangJa, "ChkLangJa");
  find(c.ChkLangKo, "ChkLangKo");
  find(c.ChkLangRu, "ChkLangRu");
  find(c.ChkLog, "ChkLog");
  find(c.ChkMouse, "ChkMouse");
  find(c.ChkNotify, "ChkNotify");
  find(c.ChkRegStart, "ChkRegStart");
  find(c.ChkSaveTo, "ChkSaveTo");
  find(c.ChkSound1, "ChkSound1");
  find(c.ChkSound2, "ChkSound2");
  find(c.ChkSound3, "ChkSound3");
  find(c.LblArea, "LblArea");
  find(c.LblColor, "LblColor");
  find(c.LstColor, "LstColor");
  find(c.MnuCaptureDelayed, "MnuCaptureDelayed");
  find(c.MnuColorCopy, "MnuColorCopy");
  find(c.MnuColorDelete, "MnuColorDelete");
  find(c.MnuHotKey, "MnuHotKey");
  find(c.MnuLanguage, "MnuLanguage");
  find(c.MnuOpenDir, "MnuOpenDir");
  find(c.MnuQuit, "MnuQuit");
  find(c.MnuSaveDir, "MnuSaveDir");
  find(c.PnlMain, "PnlMain");
  find(c.ShpColor, "ShpColor");
  find(c.TmrColor, "TmrColor");
  return c;
}
