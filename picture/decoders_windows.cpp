// PNG and GIF on Windows: the Windows Imaging Component, part of every Windows the
// programs run on, reads them; no decoder ships with the programs.
#include <initguid.h>  // the component's GUIDs, defined here
#include <wincodec.h>
#include <windows.h>

#include <istream>
#include <vector>

#include "picture/decoders.h"

namespace kestrivel {
namespace {

// COM on this thread for as long as it lives; where the thread has COM already, in either
// model, that is used as it is.
class ComOnThread {
 public:
  ComOnThread() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComOnThread() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComOnThread(const ComOnThread&) = delete;
  ComOnThread& operator=(const ComOnThread&) = delete;

 private:
  HRESULT result_;
};

// A COM pointer, released when it goes.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** put() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// The picture's stream as the component reads it: reading, seeking and its size; it
// lives on the decoder's stack, and outlives every object that holds it.
class InputStream final : public IStream {
 public:
  explicit InputStream(std::istream& input) : input_(input) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (id == IID_IUnknown || id == IID_ISequentialStream || id == IID_IStream) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  HRESULT STDMETHODCALLTYPE Read(void* data, ULONG size, ULONG* read) override {
    input_.clear();
    input_.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
    const auto count = static_cast<ULONG>(input_.gcount());
    if (read) *read = count;
    return count == size ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* at) override {
    input_.clear();
    const std::ios::seekdir from = origin == STREAM_SEEK_SET   ? std::ios::beg
                                   : origin == STREAM_SEEK_CUR ? std::ios::cur
                                                               : std::ios::end;
    input_.seekg(move.QuadPart, from);
    const std::streamoff now = input_.tellg();
    if (!input_ || now < 0) return STG_E_INVALIDFUNCTION;
    if (at) at->QuadPart = static_cast<ULONGLONG>(now);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    input_.clear();
    const std::streamoff now = input_.tellg();
    input_.seekg(0, std::ios::end);
    const std::streamoff size = input_.tellg();
    input_.seekg(now);
    if (size < 0) return STG_E_INVALIDFUNCTION;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = static_cast<ULONGLONG>(size);
    stat->grfMode = STGM_READ;
    return S_OK;
  }
  // A read-only stream of one reader.
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override {
    return STG_E_ACCESSDENIED;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                   ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  std::istream& input_;
  ULONG references_ = 1;
};

// The first frame of the picture in `input`, as 32-bit blue, green, red and alpha rows,
// handed on as red, green, blue and alpha.
PictureMade decode(std::istream& input, RowSink& sink) {
  const ComOnThread com;
  Com<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(factory.put())))) {
    return PictureMade::kDamaged;
  }
  InputStream stream{input};
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  UINT width = 0;
  UINT height = 0;
  if (FAILED(factory->CreateDecoderFromStream(&stream, nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.put())) ||
      FAILED(decoder->GetFrame(0, frame.put())) || FAILED(frame->GetSize(&width, &height)) ||
      width == 0 || height == 0) {
    return PictureMade::kDamaged;
  }
  if (!sink.sized(width, height)) return PictureMade::kTooLarge;
  Com<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.put())) ||
      FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                   WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    return PictureMade::kDamaged;
  }
  const UINT row_size = width * 4;
  std::vector<std::uint8_t> row(row_size);
  for (UINT y = 0; y < height; ++y) {
    const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(width), 1};
    const HRESULT copied = converter->CopyPixels(&rect, row_size, row_size, row.data());
    if (copied == E_OUTOFMEMORY) return PictureMade::kTooLarge;
    if (FAILED(copied)) return PictureMade::kDamaged;
    for (UINT x = 0; x < width; ++x) std::swap(row[4 * x], row[4 * x + 2]);
    sink.row(row.data());
  }
  return PictureMade::kMade;
}

}  // namespace

PictureMade decode_png(std::istream& input, RowSink& sink) { return decode(input, sink); }
PictureMade decode_gif(std::istream& input, RowSink& sink) { return decode(input, sink); }

}  // namespace kestrivel
