// The exception hierarchy of the runtime. Every failure the system reports is an Exception
// carrying a message; EAbort is the silent one that no exception display shows.
#pragma once

#include <exception>
#include <string>

#include "platform/os/SysTypes.h"

class Exception : public std::exception {
public:
    explicit Exception(AnsiString message = AnsiString()) : FMessage(std::move(message)) {}
    ~Exception() override = default;

    const char* what() const noexcept override { return FMessage.c_str(); }
    const AnsiString& GetMessage() const { return FMessage; }
    void SetMessage(const AnsiString& value) { FMessage = value; }
    int GetHelpContext() const { return FHelpContext; }
    void SetHelpContext(int value) { FHelpContext = value; }
    // Name of the most derived class, for displays and logs.
    virtual const char* ClassName() const { return "Exception"; }

private:
    AnsiString FMessage;
    int FHelpContext = 0;
};

#define KELBOR_DECLARE_EXCEPTION(Name, Base)                     \
    class Name : public Base {                                   \
    public:                                                      \
        using Base::Base;                                        \
        const char* ClassName() const override { return #Name; } \
    }

KELBOR_DECLARE_EXCEPTION(EAbort, Exception);
KELBOR_DECLARE_EXCEPTION(EConvertError, Exception);
KELBOR_DECLARE_EXCEPTION(EListError, Exception);
KELBOR_DECLARE_EXCEPTION(EStringListError, Exception);
KELBOR_DECLARE_EXCEPTION(EIntError, Exception);
KELBOR_DECLARE_EXCEPTION(EIntOverflow, EIntError);
KELBOR_DECLARE_EXCEPTION(EDivByZero, EIntError);
KELBOR_DECLARE_EXCEPTION(ERangeError, EIntError);
KELBOR_DECLARE_EXCEPTION(EMathError, Exception);
KELBOR_DECLARE_EXCEPTION(EZeroDivide, EMathError);
KELBOR_DECLARE_EXCEPTION(EInvalidOp, EMathError);
KELBOR_DECLARE_EXCEPTION(EOverflow, EMathError);
KELBOR_DECLARE_EXCEPTION(EUnderflow, EMathError);
KELBOR_DECLARE_EXCEPTION(EStreamError, Exception);
KELBOR_DECLARE_EXCEPTION(EFilerError, EStreamError);
KELBOR_DECLARE_EXCEPTION(EReadError, EFilerError);
KELBOR_DECLARE_EXCEPTION(EWriteError, EFilerError);
KELBOR_DECLARE_EXCEPTION(EClassNotFound, EFilerError);
KELBOR_DECLARE_EXCEPTION(EFCreateError, EStreamError);
KELBOR_DECLARE_EXCEPTION(EFOpenError, EStreamError);
KELBOR_DECLARE_EXCEPTION(EInOutError, Exception);
KELBOR_DECLARE_EXCEPTION(EInvalidOperation, Exception);
KELBOR_DECLARE_EXCEPTION(EInvalidPointer, Exception);
KELBOR_DECLARE_EXCEPTION(EOutOfMemory, Exception);
KELBOR_DECLARE_EXCEPTION(EVariantError, Exception);
KELBOR_DECLARE_EXCEPTION(EThread, Exception);
KELBOR_DECLARE_EXCEPTION(EOSError, Exception);
KELBOR_DECLARE_EXCEPTION(EComponentError, Exception);
// The dataset framework's error; the database components' errors derive from it.
KELBOR_DECLARE_EXCEPTION(EDatabaseError, Exception);

// Raises the silent exception that unwinds an operation without a message to the user.
[[noreturn]] void Abort();
