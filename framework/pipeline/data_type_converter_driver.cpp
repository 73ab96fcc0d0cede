#include "framework/pipeline/data_type_converter.h"

ConverterDriver* CDataTypeConverter::CreateFFDriver()
{
    return nullptr;
}
