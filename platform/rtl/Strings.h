// TStrings: the abstract list of strings with an object beside each, text forms (Text,
// CommaText, DelimitedText), name=value access and file/stream loading; TStringList: the
// concrete list, optionally sorted, with duplicate handling, case sensitivity and change events.
//
// Text joins lines with CR LF; reading text accepts CR LF, LF or CR line ends, and a final line
// end adds no empty line. Comparisons go through the fixed collation (AnsiCompareText /
// AnsiCompareStr), so sorted lists are ordered the same on every machine.
// Bad indexes raise EStringListError "List index out of bounds (%d)". A TStringList does not own
// its objects.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/Object.h"
#include "platform/rtl/Persistent.h"

class TStream;

class TStrings : public TPersistent {
    KELBOR_CLASS(TStrings, TPersistent)
public:
    TStrings() = default;

    virtual AnsiString Get(int index) const = 0;
    virtual void Put(int index, const AnsiString& value);
    virtual TObject* GetObject(int index) const;
    virtual void PutObject(int index, TObject* object);
    virtual int GetCount() const = 0;
    virtual void Insert(int index, const AnsiString& value) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual int Add(const AnsiString& value);
    virtual int AddObject(const AnsiString& value, TObject* object);
    void InsertObject(int index, const AnsiString& value, TObject* object);
    void Append(const AnsiString& value) { Add(value); }
    virtual void AddStrings(const TStrings& strings);
    // First index of the string (ignoring case here; TStringList follows CaseSensitive), or -1.
    virtual int IndexOf(const AnsiString& value) const;
    int IndexOfName(const AnsiString& name) const;
    int IndexOfObject(const TObject* object) const;
    virtual void Exchange(int index1, int index2);
    virtual void Move(int curIndex, int newIndex);
    // Same strings in the same order (case counts).
    bool Equals(const TStrings& other) const;
    AnsiString operator[](int index) const { return Get(index); }

    // Copies the strings and objects of another TStrings.
    void Assign(TPersistent* source) override;
    // Stores the items as the defined property "Strings" (a list of strings), when there are any.
    void DefineProperties(TFiler& filer) override;

    // Nested: only the outermost EndUpdate ends the update.
    void BeginUpdate();
    void EndUpdate();
    int GetUpdateCount() const { return FUpdateCount; }

    virtual AnsiString GetText() const;
    virtual void SetText(const AnsiString& value);
    AnsiString GetCommaText() const;
    void SetCommaText(const AnsiString& value);
    // Items joined by Delimiter; an item holding a control character, a space, the quote
    // character or the delimiter is quoted (quotes doubled). A list of one empty item is two
    // quote characters. Reading splits at the delimiter and at spaces outside quotes.
    AnsiString GetDelimitedText() const;
    void SetDelimitedText(const AnsiString& value);
    char GetDelimiter() const { return FDelimiter; }
    void SetDelimiter(char value) { FDelimiter = value; }
    char GetQuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(char value) { FQuoteChar = value; }
    char GetNameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(char value) { FNameValueSeparator = value; }

    // The part of item `index` before the first separator ("" when there is none).
    AnsiString GetName(int index) const;
    // The part after the separator of the first item named `name` ("" when absent).
    AnsiString GetValue(const AnsiString& name) const;
    // Sets or adds "name=value"; an empty value deletes the item.
    void SetValue(const AnsiString& name, const AnsiString& value);
    AnsiString GetValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const AnsiString& value);

    // Replace the contents with the text of the stream (from its position) or file.
    virtual void LoadFromStream(TStream& stream);
    void LoadFromFile(const AnsiString& fileName);
    virtual void SaveToStream(TStream& stream) const;
    void SaveToFile(const AnsiString& fileName) const;

protected:
    // Called when the update state starts (true) or ends (false).
    virtual void SetUpdateState(bool updating);
    // Ordering of two items; case-insensitive in the base.
    virtual int CompareStrings(const AnsiString& s1, const AnsiString& s2) const;
    [[noreturn]] static void Error(const char* text, int64_t value);

private:
    int FUpdateCount = 0;
    char FDelimiter = ',';
    char FQuoteChar = '"';
    char FNameValueSeparator = '=';
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
// Negative, zero or positive as item index1 sorts before, with or after item index2.
using TStringListSortCompare = std::function<int(TStringList& list, int index1, int index2)>;

class TStringList : public TStrings {
    KELBOR_CLASS(TStringList, TStrings)
public:
    TStringList() = default;
    ~TStringList() override;

    AnsiString Get(int index) const override;
    void Put(int index, const AnsiString& value) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    int GetCount() const override { return static_cast<int>(FList.size()); }
    // Raises EStringListError "Operation not allowed on sorted string list" when sorted.
    void Insert(int index, const AnsiString& value) override;
    void Delete(int index) override;
    void Clear() override;
    // In a sorted list: dupIgnore returns the existing index, dupError raises EStringListError
    // "String list does not allow duplicates", dupAccept inserts before the equal items.
    int Add(const AnsiString& value) override;
    int AddObject(const AnsiString& value, TObject* object) override;
    int IndexOf(const AnsiString& value) const override;
    void Exchange(int index1, int index2) override;

    // Binary search of a sorted list: true and the first equal index when found, else false and
    // the index where the value would go.
    virtual bool Find(const AnsiString& value, int& index) const;
    virtual void Sort();
    virtual void CustomSort(const TStringListSortCompare& compare);

    bool GetSorted() const { return FSorted; }
    void SetSorted(bool value);
    TDuplicates GetDuplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates value) { FDuplicates = value; }
    bool GetCaseSensitive() const { return FCaseSensitive; }
    // Re-sorts a sorted list.
    void SetCaseSensitive(bool value);

    // Fired after every change, and once at the end of an update.
    void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }
    // Fired before every change, and once at the start of an update.
    void SetOnChanging(TNotifyEvent value) { FOnChanging = std::move(value); }

protected:
    virtual void Changed();
    virtual void Changing();
    void SetUpdateState(bool updating) override;
    int CompareStrings(const AnsiString& s1, const AnsiString& s2) const override;
    void InsertItem(int index, const AnsiString& value, TObject* object);

private:
    struct TStringItem {
        AnsiString FString;
        TObject* FObject;
    };
    void CheckIndex(int index) const;

    std::vector<TStringItem> FList;
    TDuplicates FDuplicates = dupIgnore;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TNotifyEvent FOnChange;
    TNotifyEvent FOnChanging;
};
