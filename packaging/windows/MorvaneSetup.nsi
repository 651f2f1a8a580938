; The Windows installer of Morvane: MorvaneWin.exe, Morvane.exe and the README, a Start-menu
; entry and an uninstaller that takes all of it away again. Made by scripts/windows-installer:
;   makensis -DVERSION=2.8.5 -DPROGRAMS=<build folder> -DREADME=<README.md> -DOUTFILE=<setup.exe>
; A 64-bit installer, like the programs it carries (and Wine without its 32-bit part runs it).
Target amd64-unicode
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Morvane"

Name "Morvane ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Morvane"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Morvane"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${PROGRAMS}\MorvaneWin.exe"
  File "${PROGRAMS}\Morvane.exe"
  File "/oname=README.txt" "${README}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Morvane"
  CreateShortcut "$SMPROGRAMS\Morvane\Morvane.lnk" "$INSTDIR\MorvaneWin.exe"
  CreateShortcut "$SMPROGRAMS\Morvane\Uninstall Morvane.lnk" "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Morvane"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$INSTDIR\MorvaneWin.exe"
  Delete "$INSTDIR\Morvane.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Morvane\Morvane.lnk"
  Delete "$SMPROGRAMS\Morvane\Uninstall Morvane.lnk"
  RMDir "$SMPROGRAMS\Morvane"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
